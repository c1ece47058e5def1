/*
 * Stamps lane presses with track and song time, and plays such events back through the lane
 * buttons' own actions. Recording and playback both wait for the referee's game_start and take the
 * track from the scheduler, so their moments compare directly. When the song is settled, the
 * recorder adds the result and saves.
 */
#include "match/replay_tape.h"

#include <cmath>

#include "chart/arrow_mouving_controller.h"
#include "match/game_behaviour.h"
#include "platform/log.h"
#include "platform/time.h"

namespace {
int32_t track_of(const lb::Ref<Arrow_Mouving_Controller>& s) { return s ? s->StoryMode_reached_index : 0; }
}  // namespace

void Replay_Recorder::on_start() {
    replay.build = build_version();
    // What the clock was set to as the scene was built: the player's offset.
    replay.settings.emplace_back("audio_offset_ms", int32_t(std::lround(lb::audio_offset() * 1000.0)));
    replay.events.reserve(4096);
}

void Replay_Recorder::on_update() {
    if (!referee || !referee->game_start) return;
    ++frames_;
    seconds_ += lb::Time::unscaled_delta();
}

void Replay_Recorder::lane(int32_t lane, bool down) {
    // Before the countdown ends a press changes nothing; a replay skips it.
    if (!referee || !referee->game_start || !song) return;
    replay.events.push_back({track_of(scheduler), song->time(), lane, down});
}

void Replay_Recorder::finished(bool won) {
    if (Game_Behaviour* gb = referee.get()) {
        replay.won = won;
        replay.score = gb->counted_score;
        replay.misses = gb->miss;
        replay.best_combo = gb->best_combo;
    }
    // Average frame rate over unscaled time; 0 when no time was counted.
    replay.fps = seconds_ > 0 ? int32_t(std::lround(double(frames_) / seconds_)) : 0;
    std::string error;
    // An empty name means the save failed, and last_saved then keeps its earlier value.
    const std::string name = save_replay(replay, error);
    if (name.empty()) {
        lb::log_error("Replay not saved: " + error);
        return;
    }
    replay_request().last_saved = name;
}

void Replay_Player::on_update() {
    if (!song || !referee || !referee->game_start) return;
    const int32_t track = track_of(scheduler);
    const float now = song->time();
    while (next < events.size()) {
        const Replay::Event& e = events[next];
        // Events must be sorted by track, then time. With the song on track 1 at 5.0 s, a track 1
        // event at 5.2 s waits, while one left over from track 0 fires now whatever its time.
        if (e.track > track || (e.track == track && e.time > now)) break;
        // Advanced before the button is checked, so an event on a locked lane is dropped, not
        // retried.
        ++next;
        lb::Button* b = e.lane >= 1 && e.lane <= 4 ? lanes[size_t(e.lane - 1)].get() : nullptr;
        // The pause page's guard holds the lanes as it held the player's.
        if (!b || !b->interactable) continue;
        for (const lb::Action& a : e.down ? b->on_press : b->on_release)
            if (a) a();
    }
}
