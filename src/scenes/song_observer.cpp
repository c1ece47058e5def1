/*
 * Turns the song's state into trace events by comparing it with copies kept from the previous
 * frame. Starting takes the first copies, so progress a continued song already made is not
 * reported as new. After that each update looks in turn for spawned notes, missed arrows, held
 * notes and ended phrases, and refreshes the copies as it goes. Hits and wrong presses are found
 * by two handlers that bracket a lane button's press and compare the referee's counters before and
 * after it.
 */
#include "scenes/song_observer.h"

#include "chart/arrow_behaviour.h"
#include "chart/arrow_mouving_controller.h"
#include "chart/hold_bar_behaviour.h"
#include "chart/lanes.h"
#include "chart/read_character_story.h"
#include "match/game_behaviour.h"
#include "platform/trace.h"

namespace lb {

namespace {
using lanes::lane_of;

// Also 0 for a null arrow or one without a bar, so 0 alone does not prove that a hold was played
// out.
int32_t steps_left(Arrow_Behaviour* a) {
    if (!a || !a->hold_Bar) return 0;
    return a->hold_Bar->Hold_Long;
}
}  // namespace

// Call this after the button's own press handlers are attached: one added later would run after
// after_press, and its effect on the counters would not be seen. Lanes count from 1.
void Song_Observer::watch_lane(Button* button, int lane) {
    if (!button) return;
    Ref<Song_Observer> self(this);
    button->on_press.insert(button->on_press.begin(), [self, lane] { if (self) self->before_press(lane); });
    button->on_press.push_back([self, lane] { if (self) self->after_press(lane); });
}

void Song_Observer::on_start() {
    arrows_.clear();
    if (Arrow_Mouving_Controller* p = player.get()) {
        arrows_.reserve(p->Main_Arrows.size() + p->Hold_Arrows_Objects.size());
        for (auto& a : p->Main_Arrows) arrows_.push_back({a, false, 0});
        for (auto& a : p->Hold_Arrows_Objects) arrows_.push_back({a, false, steps_left(a.get())});
        player_next_ = p->Reached_Note_Index;   // a continued song starts mid-chart
        player_chart_ = p->StoryMode_reached_index;
        player_ended_ = p->arrows_story_ended;
    }
    if (Read_Character_Story* o = opponent.get()) {
        opponent_next_ = o->Reached_Note_Index;
        opponent_chart_ = o->StoryMode_reached_index;
        opponent_ended_ = o->story_ended;
    }
    // A continued song whose opponent had already finished reports that at once.
    if (referee && referee->enemy_ArrowStory_ended && trace::enabled())
        trace::emit("phrase_end", {{"side", "opponent"}});
    opponent_flag_ = referee && referee->enemy_ArrowStory_ended;
}

void Song_Observer::on_update() {
    if (!trace::enabled()) return;
    scan_spawns();
    scan_arrows();
    scan_holds();
    scan_phrases();
}

// Catches up with each scheduler's reached index, so several notes spawned in one frame get an
// event each: with 5 next and 8 reached, notes 5, 6 and 7 are reported.
void Song_Observer::scan_spawns() {
    if (Arrow_Mouving_Controller* p = player.get(); p && p->the_story) {
        // Note indexes start again with each chart; keeping the old one would skip the new chart's
        // first notes.
        if (p->StoryMode_reached_index != player_chart_) {
            player_chart_ = p->StoryMode_reached_index;
            player_next_ = 0;
        }
        const auto& notes = p->the_story->notes;
        for (; player_next_ < p->Reached_Note_Index && player_next_ < int32_t(notes.size()); ++player_next_) {
            const auto& n = notes[size_t(player_next_)];
            trace::emit("spawn", {{"side", "player"}, {"lane", lane_of(n.Arrow_Index)}, {"note", player_next_},
                                  {"hold", n.Hold_Long}});
        }
    }
    if (Read_Character_Story* o = opponent.get(); o && o->Enemy_story) {
        if (o->StoryMode_reached_index != opponent_chart_) {
            opponent_chart_ = o->StoryMode_reached_index;
            opponent_next_ = 0;
        }
        const auto& notes = o->Enemy_story->notes;
        for (; opponent_next_ < o->Reached_Note_Index && opponent_next_ < int32_t(notes.size()); ++opponent_next_) {
            const auto& n = notes[size_t(opponent_next_)];
            trace::emit("spawn", {{"side", "opponent"}, {"lane", lane_of(n.Arrow_Index)}, {"note", opponent_next_},
                                  {"hold", 0}});
        }
    }
}

// A miss is the arrow's own "miss reported" flag going up.
void Song_Observer::scan_arrows() {
    for (ArrowWatch& w : arrows_) {
        Arrow_Behaviour* a = w.arrow.get();
        if (!a) continue;
        if (a->processed_The_Equivalent && !w.miss_seen)
            trace::emit("miss", {{"lane", lane_of(a->Arrow_Index)}});
        // Copied when it falls as well, so a pooled arrow that is used again can report another
        // miss.
        w.miss_seen = a->processed_The_Equivalent;
    }
}

// Steps are traced before the end of a hold, so the last step comes ahead of its hold_end. A drop
// from 12 to 9 is passed on as a count of 3; a rise only sets the new starting point.
void Song_Observer::scan_holds() {
    for (ArrowWatch& w : arrows_) {
        Arrow_Behaviour* a = w.arrow.get();
        if (!a || !a->hold_arrow_state) continue;
        const int32_t left = steps_left(a);
        // The bar counts down once per step; a new set-up raises it again.
        if (left < w.steps_left)
            trace::emit_repeated("hold_step", int64_t(w.steps_left) - left, {{"lane", lane_of(a->Arrow_Index)}});
        w.steps_left = left;
    }
    Game_Behaviour* g = referee.get();
    if (!g) return;
    Arrow_Behaviour* now = g->hold_arr ? g->arr_hold_instant.get() : nullptr;
    // When one hold gives way to another within a frame, this ends the old one and clears it,
    // which lets the next test take up the new one at once.
    if (held_ && held_.get() != now) {
        trace::emit("hold_end", {{"lane", held_lane_}, {"completed", steps_left(held_.get()) == 0}});
        held_ = nullptr;
    }
    if (now && !held_) {
        held_ = now;
        // Kept from the start of the hold, because the referee's index may have moved on by the
        // time it ends.
        held_lane_ = g->hold_click_index;
    }
}

// The event marks the ended flag going from up to down between two frames; a flag that stays up
// reports nothing.
void Song_Observer::scan_phrases() {
    if (Arrow_Mouving_Controller* p = player.get()) {
        if (player_ended_ && !p->arrows_story_ended) trace::emit("phrase_end", {{"side", "player"}});
        player_ended_ = p->arrows_story_ended;
    }
    if (Read_Character_Story* o = opponent.get()) {
        if (opponent_ended_ && !o->story_ended) trace::emit("phrase_end", {{"side", "opponent"}});
        opponent_ended_ = o->story_ended;
    }
}

// Must run ahead of the controller's handler, which may take the front arrow out of the lane. With
// the target line at 300, an arrow at 340 gives 40; an empty lane gives 0.
void Song_Observer::before_press(int lane) {
    Game_Behaviour* g = referee.get();
    Arrow_Mouving_Controller* p = player.get();
    if (!g || !p) return;
    hits_before_ = g->counting_score;
    misses_before_ = g->miss;
    front_y_ = 0;
    const auto* list = &p->lane_list(lane);
    if (!list->empty())
        if (Arrow_Behaviour* a = list->front().get()) front_y_ = a->rect().position.y - p->Equivilant_Y;
}

void Song_Observer::after_press(int lane) {
    if (!trace::enabled()) return;
    Game_Behaviour* g = referee.get();
    if (!g) return;
    // The score is tested first, so a press gives one event at most, and none if neither counter
    // rose.
    if (g->counting_score > hits_before_)
        trace::emit("hit", {{"lane", lane}, {"y", front_y_}, {"error_ms", g->timing.last_ms}});
    else if (g->miss > misses_before_) trace::emit("wrong", {{"lane", lane}});
}

}  // namespace lb
