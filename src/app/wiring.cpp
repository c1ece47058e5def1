/*
 * Joins the app layer to the game's own classes through free functions and a thin autoplay
 * wrapper. Replay text is parsed afresh on each call, and only replay_scene() goes on to prepare a
 * watch. The summary is read from whichever game objects exist at that moment.
 */
#include "app/wiring.h"

#include "platform/engine.h"

#include "match/game_behaviour.h"
#include "scenes/autoplay.h"
#include "scenes/build_list.h"
#include "scenes/menu_scenes.h"
#include "scenes/replay_scenes.h"
#include "state/replay.h"
#include "state/game_counter.h"

namespace lb::wiring {

std::vector<SceneDef> build_list() { return game_build_list(); }
std::vector<std::string> launch_pictures() {
    std::vector<std::string> all = loading_scene_pictures();
    for (std::string& p : start_scene_pictures()) all.push_back(std::move(p));
    return all;
}

int replay_fps(std::string_view text) {
    Replay r;
    std::string why;
    return parse_replay(text, r, why) ? r.fps : 0;
}

int replay_scene(std::string_view text, const std::string& file, std::string& error) {
    Replay r;
    std::string why;
    // A parse failure and a refusal by prepare_watch() both end in a negative scene, but only the
    // first calls the file damaged.
    if (!parse_replay(text, r, why)) {
        error = file + " is damaged (" + why + "); it is not played";
        return -1;
    }
    const int scene = prepare_watch(r, why);
    if (scene < 0) error = file + ": " + why;
    return scene;
}

Summary summary() {
    Summary s;
    if (auto* gb = find_object_of_type<Game_Behaviour>()) {
        s.score = gb->counted_score;
        s.misses = gb->miss;
        s.combo = gb->combo;
    }
    if (auto* gc = find_object_of_type<Game_Counter>()) {
        // A running match has the live figures, so the counter's score, misses and combo serve
        // only when no Game_Behaviour exists. Coins come from the counter in either case, and with
        // neither object everything stays 0.
        if (!find_object_of_type<Game_Behaviour>()) {
            s.score = gc->Score;
            s.misses = gc->Miss;
            s.combo = gc->combo;
        }
        s.coins = gc->Coins;
    }
    return s;
}

Autoplay::Autoplay() : bot_(std::make_unique<AutoplayBot>()) {}
void Autoplay::step(const std::function<void(Key, bool)>& key) { bot_->step(key); }
// Defined here because unique_ptr needs the complete AutoplayBot to delete it, and the header only
// declares that class.
Autoplay::~Autoplay() = default;

}  // namespace lb::wiring
