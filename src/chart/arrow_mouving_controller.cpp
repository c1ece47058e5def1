// Index:
//   [start-up]          colours, geometry, pools, registration
//   [timeline]          the next note against the music clock
//   [pools]             taking a free arrow
//   [story sequencing]  the next chart of a story level
//   [judgement]         presses, holds, misses, the end of the phrase
//   [snapshot]          the continue snapshot, taken and restored
#include "chart/arrow_mouving_controller.h"

#include <cmath>
#include <string>

#include "chart/arrow_behaviour.h"
#include "chart/clip_controller.h"
#include "chart/lanes.h"
#include "chart/read_character_story.h"
#include "platform/log.h"

// --- [start-up] -------------------------------------------------------------

void Arrow_Mouving_Controller::on_setup() {
    // Lanes run 0 left, 1 down, 2 up, 3 right. Each pick() call below lists its arguments in that
    // order.
    Left_Arrow_Color = lb::lanes::color(palette, 0);
    Down_Arrow_Color = lb::lanes::color(palette, 1);
    Up_Arrow_Color = lb::lanes::color(palette, 2);
    Right_Arrow_Color = lb::lanes::color(palette, 3);

    // get_Screen_Height() returns twice the canvas height, so the halving hands over the canvas
    // height itself. Both lines must be known before the opponent is set up and the distance is
    // taken below.
    Arrow_Start = lb::flight::start_line(get_Screen_Height() / 2);
    Arrow_End = lb::flight::scrolled_exit_line(Equivilant_Y, scroll);

    Set_Up_Processing_Arrows();
    Set_Up_Processing_Hold_Arrows();
    // A lane never holds more entries than there are arrows in flight, so
    // reserving the whole pool keeps the lane lists from allocating in play.
    const size_t most = Main_Arrows.size() + Hold_Arrows_Objects.size();
    Left_Side.reserve(most);
    Down_Side.reserve(most);
    Up_Side.reserve(most);
    Right_Side.reserve(most);

    if (Read_Character_Story* enemy = opponent.get())
        enemy->Set_Up_Character_Story(main.get(), Arrow_Start, Arrow_End, Equivilant_Y, Left_X, Down_X,
                                      Up_X, Right_X);
    if (Clip_Controller* c = clip.get()) c->set_up_arr_main(this);
    // The flight length from start line to target line, from which calculate_Delay() works out how
    // early a note must spawn.
    distance = std::fabs(Arrow_Start - Equivilant_Y);
}

// Arrows ask this on every move. On false, as when there is no clip controller, they advance by
// game time instead of following the music.
bool Arrow_Mouving_Controller::shown_time(float& t) {
    Clip_Controller* c = clip.get();
    return c && c->shown_time(t);
}

float Arrow_Mouving_Controller::get_Screen_Height() {
    // Without a canvas the reference canvas height stands in.
    const float H = main_canvas ? main_canvas->transform.size.y : lb::flight::kCanvasHeight;
    return H + H;
}

// One flag for each pooled arrow at the same index, 0 for free and 1 for in flight. Flags are
// appended, so the list must start empty or the indexes would run past the pool.
void Arrow_Mouving_Controller::Set_Up_Processing_Arrows() {
    for (size_t i = 0; i < Main_Arrows.size(); ++i) Processing_Arrows.push_back(0);
}

void Arrow_Mouving_Controller::Set_Up_Processing_Hold_Arrows() {
    for (size_t i = 0; i < Hold_Arrows_Objects.size(); ++i) Processing_Hold_Arrows.push_back(0);
}

// --- [timeline] -------------------------------------------------------------

void Arrow_Mouving_Controller::on_update() {
    // The finished() test comes first because Analyse_The_Story() reads the cursor's current note,
    // and a finished chart has none.
    if (process_The_Story && !cursor().finished()) Analyse_The_Story();
}

float Arrow_Mouving_Controller::calculate_Delay(float note_in_arrow_time) {
    return lb::flight::spawn_time(note_in_arrow_time, note_speed(), distance);
}

// Gives the timeline the spawn moment of the current note, not the moment it is hit, with one
// callback that puts the note in flight and one that sets a check on the clip controller.
// Delay_Ended() wakes the timeline with the same spawn callback.
void Arrow_Mouving_Controller::Analyse_The_Story() {
    timeline().look_ahead(calculate_Delay(cursor().note().Delay), [this] { read_Music_Story(); },
                          [this](float t) { Do_Time_Check(t); });
}

void Arrow_Mouving_Controller::Do_Time_Check(float Time_Checked) {
    if (Clip_Controller* c = clip.get()) c->Set_A_Check(Time_Checked);
}

void Arrow_Mouving_Controller::Delay_Ended() {
    timeline().wake([this] { read_Music_Story(); });
}

void Arrow_Mouving_Controller::end_of_story() { timeline().end(); }

bool Arrow_Mouving_Controller::is_the_game_final() { return cursor().finished(); }

// In story mode the later charts count too: a first chart of 40 followed by charts of 30 and 50
// gives 120, against 40 outside story mode.
int32_t Arrow_Mouving_Controller::get_Story_Counts() {
    int32_t n = lb::NoteCursor::length(the_story);
    if (is_A_StoryMode)
        for (const auto& s : rest_Of_Story) n += lb::NoteCursor::length(s);
    return n;
}

void Arrow_Mouving_Controller::read_Music_Story() {
    const Music_Story::Note& n = cursor().note();
    // With the pool exhausted the note is dropped: reusing a busy arrow
    // would pull it out of flight and leave two lane entries for it.
    if (n.Hold_Long != 0) {
        const int32_t slot = get_Available_Hold_Arrow();
        if (slot < 0) return;
        Arrow_Behaviour* arrow = Hold_Arrows_Objects[static_cast<size_t>(slot)].get();
        if (!arrow) return;
        // Marked busy only once the arrow is known to exist, so an empty pool entry does not stay
        // taken with nothing in flight to free it.
        Processing_Hold_Arrows[static_cast<size_t>(slot)] = 1;
        read_Music_Arrow(n.Arrow_Index, arrow);
        // Must follow read_Music_Arrow(), which resets the end position, hit window, speed and
        // scroll that this call reads. It then lowers the end of the path by the hold's length: a
        // Hold_Long of 3 moves it down by 3 * kHoldStepLength * scroll.
        arrow->Set_Up_Hold(n.Hold_Long);
    } else {
        const int32_t slot = get_Available_Arrow();
        if (slot < 0) return;
        Arrow_Behaviour* arrow = Main_Arrows[static_cast<size_t>(slot)].get();
        if (!arrow) return;
        Processing_Arrows[static_cast<size_t>(slot)] = 1;
        read_Music_Arrow(n.Arrow_Index, arrow);
    }
}

void Arrow_Mouving_Controller::read_Music_Arrow(int32_t Arr_Index, Arrow_Behaviour* arr_instant) {
    using lb::lanes::pick;
    const int32_t lane = lb::lanes::lane_of(Arr_Index);
    const float x = pick(lane, Left_X, Down_X, Up_X, Right_X);
    // New arrows join at the back, so the front of a lane list is the oldest one still to be
    // judged. Presses, misses and hold ends all act on the front.
    lane_list(lane).push_back(arr_instant);
    arr_instant->note_time = cursor().note().Delay;
    // The look goes first: the arrow still holds its previous lane.
    arr_instant->Set_Up_Arrow_Look(lane, pick(lane, Left_Arrow, Down_Arrow, Up_Arrow, Right_Arrow),
                                   pick(lane, Left_Arrow_Color, Down_Arrow_Color, Up_Arrow_Color, Right_Arrow_Color));
    // Set before Set_Up_Arrow(), which multiplies the hit window by it; afterwards the arrow would
    // keep the window of its previous use.
    arr_instant->scroll = scroll;
    arr_instant->Set_Up_Arrow(this, Equivilant_Y, Arr_Index, lb::Vec2(x, Arrow_Start),
                              lb::Vec2(x, Arrow_End), note_speed());
}

// --- [pools] ----------------------------------------------------------------

int32_t Arrow_Mouving_Controller::get_Available_Arrow() {
    return lb::pool::take_slot(Processing_Arrows, "Gonna Need More Arrows");
}

int32_t Arrow_Mouving_Controller::get_Available_Hold_Arrow() {
    return lb::pool::take_slot(Processing_Hold_Arrows, "Gonna Need More Arrows used:0");
}

// --- [story sequencing] -----------------------------------------------------

void Arrow_Mouving_Controller::Process_Story_End() {
    lb::ChartListener* referee = main.get();
    const int32_t k = StoryMode_reached_index;
    // k is the position of the next chart in rest_Of_Story. With two later charts, the calls at k
    // = 0 and k = 1 each start one, and the call at k = 2 falls through to song_over().
    if (is_A_StoryMode && k >= 0 && k < static_cast<int32_t>(rest_Of_Story.size())) {
        process_The_Story = true;
        arrows_story_ended = false;
        lb::AudioClip next;
        if (k < static_cast<int32_t>(StorysClips.size()))
            next = StorysClips[static_cast<size_t>(k)];
        else
            lb::log_error("Arrow_Mouving_Controller: no music clip for story chart " +
                          std::to_string(k + 1));
        if (referee) referee->next_chart(next);
        if (Clip_Controller* c = clip.get()) c->Reset_Clips_Vars();
        cursor().start(rest_Of_Story[static_cast<size_t>(k)]);
        if (Read_Character_Story* enemy = opponent.get()) enemy->switch_levels_storyMode();
        // The stored index thus doubles as the number of the chart now playing: 0 is the first
        // chart, and n is rest_Of_Story[n - 1]. Backup_Lost_Data() relies on this when it
        // subtracts 1.
        StoryMode_reached_index = k + 1;
        return;
    }
    if (referee) referee->song_over();
    process_The_Story = false;
}

// --- [judgement] ------------------------------------------------------------

std::vector<lb::Ref<Arrow_Behaviour>>& Arrow_Mouving_Controller::lane_list(int32_t lane) {
    return lb::lanes::pick(lane, Left_Side, Down_Side, Up_Side, Right_Side);
}

int32_t Arrow_Mouving_Controller::Arrows_Count_in_Screen() {
    return lb::pool::in_flight(Left_Side, Down_Side, Up_Side, Right_Side);
}

using lb::pool::free_slot;

static void drop_front(std::vector<lb::Ref<Arrow_Behaviour>>& list) {
    if (!list.empty()) list.erase(list.begin());
}

// The phrase is over only when the chart has ended and all four lane lists are empty. Clearing the
// flag makes the referee hear of it once, however many arrows report afterwards.
void Arrow_Mouving_Controller::end_of_phrase_check() {
    if (!arrows_story_ended || Arrows_Count_in_Screen() != 0) return;
    if (lb::ChartListener* referee = main.get()) referee->phrase_ended(lb::ChartSide::Player);
    arrows_story_ended = false;
}

// Judges a press against the front arrow of the lane only. An empty lane or an arrow outside its
// window returns false and changes nothing, so the caller decides what a stray press costs.
bool Arrow_Mouving_Controller::Check_if_Equivilant(int32_t btn_Index) {
    auto& list = lane_list(btn_Index);
    if (list.empty()) return false;
    Arrow_Behaviour* a = list.front().get();
    if (!a || !a->is_Equivilant()) return false;   // stays in play, can still be hit
    hit_note_time = a->note_time;
    // A hold arrow keeps its lane entry and its pool slot while it is held, so the phrase can't
    // end under it; process_remove_equivilant_arr() releases both. A plain arrow gives them up at
    // once.
    if (a->arrow_state()) {
        a->move_the_hold();
        if (lb::ChartListener* referee = main.get()) referee->hold_started(a, btn_Index);
    } else {
        drop_front(list);
        free_slot(Processing_Arrows, a->get_Object_Index());
        a->object().set_active(false);
    }
    end_of_phrase_check();
    return true;
}

void Arrow_Mouving_Controller::process_remove_equivilant_arr(Arrow_Behaviour* instant,
                                                             int32_t btn_index) {
    // The lane entry goes even when no arrow is passed, so a lost reference can't block the lane
    // for later notes.
    drop_front(lane_list(btn_index));
    if (!instant) {
        end_of_phrase_check();
        return;
    }
    // Stops the bar and shows the head again before the arrow returns to the pool, as the press
    // hid the head and the next note to use this arrow needs it.
    instant->stop_hold_move();
    free_slot(Processing_Hold_Arrows, instant->get_Object_Index());
    end_of_phrase_check();
    instant->object().set_active(false);
}

void Arrow_Mouving_Controller::process_hold_ended(Arrow_Behaviour* instant, int32_t btn_index,
                                                  bool from_click_exit) {
    // A hold that reaches its own end arrives from Hold_Ended() with false, and the referee is
    // told. With true the hold is only cleaned up and hold_ran_out() is not sent.
    if (!from_click_exit) {
        if (lb::ChartListener* referee = main.get()) referee->hold_ran_out();
    }
    process_remove_equivilant_arr(instant, btn_index);
}

void Arrow_Mouving_Controller::process_Arrow_Miss(int32_t Arrow_Index) {
    // Takes the front entry without comparing arrows, which relies on a lane's arrows passing the
    // line in spawn order. The pool slot stays busy, since the arrow is still travelling to its
    // end point and must not be reused yet.
    drop_front(lane_list(Arrow_Index));
    // No phrase check here: the missed arrow reports at the end of its path.
    if (lb::ChartListener* referee = main.get()) referee->note_missed();
}

void Arrow_Mouving_Controller::process_Arrow_Passed_End_Point(Arrow_Behaviour* arrow,
                                                              int32_t Object_Index) {
    // Only the slot is left to free: Move_To() reports the miss before the end of the path, and
    // that already took the arrow out of its lane list.
    free_slot(Processing_Arrows, Object_Index);
    if (arrow) arrow->object().set_active(false);
    end_of_phrase_check();
}

void Arrow_Mouving_Controller::process_Hold_Arrow_Passed_End_Point(Arrow_Behaviour* arrow,
                                                                   int32_t Object_Index) {
    // Hold arrows have their own flags, so slot 0 here and slot 0 of the plain arrows are
    // different arrows.
    free_slot(Processing_Hold_Arrows, Object_Index);
    if (arrow) arrow->object().set_active(false);
    end_of_phrase_check();
}

void Arrow_Mouving_Controller::hold_arrow_step(int32_t arr_index) {
    if (lb::ChartListener* referee = main.get()) referee->hold_step(arr_index);
}

// --- [snapshot] -------------------------------------------------------------

Game_Counter::Lost_Data Arrow_Mouving_Controller::get_Lost_Data() {
    // Records positions only: chart number, song time and the note index of each side. Arrows in
    // flight are not part of the snapshot.
    Game_Counter::Lost_Data d;
    d.is_Story_Mode = is_A_StoryMode;
    d.Song_Index = StoryMode_reached_index;
    d.Song_Lost_Time = clip ? clip->get_time() : 0.0f;
    d.Reached_Note_Index = Reached_Note_Index;
    Read_Character_Story* enemy = opponent.get();
    d.Enemy_Reached_Note_Index = enemy ? enemy->get_Reached_Note_Index() : 0;
    return d;
}

void Arrow_Mouving_Controller::Backup_Lost_Data(Game_Counter::Lost_Data l_data) {
    cursor().resume_at(l_data.Reached_Note_Index);
    process_The_Story = true;
    StoryMode_reached_index = l_data.Song_Index;
    Clip_Controller* c = clip.get();
    if (l_data.is_Story_Mode) {
        is_A_StoryMode = true;
        // Song_Index 0 means the first chart was playing, so the_story and the clip stay as they
        // are. Song_Index 2 restores rest_Of_Story[1], and the next Process_Story_End() goes on to
        // rest_Of_Story[2].
        if (l_data.Song_Index >= 1) {
            const size_t j = static_cast<size_t>(l_data.Song_Index - 1);
            // A snapshot from another scene layout would index past the level.
            if (j < rest_Of_Story.size()) {
                the_story = rest_Of_Story[j];
                if (c) {
                    c->change_clip(j < StorysClips.size() ? StorysClips[j] : lb::AudioClip());
                    c->Reset_Clips_Vars();
                }
            } else {
                lb::log_error("Arrow_Mouving_Controller: continue snapshot names story chart " +
                              std::to_string(l_data.Song_Index) + " of " +
                              std::to_string(rest_Of_Story.size()));
            }
        }
    }
    // Playback starts after any change of clip, so that the saved time applies to the restored
    // chart's song and not to the one loaded before.
    if (c) c->play_clip(l_data.Song_Lost_Time);
    if (Read_Character_Story* enemy = opponent.get()) enemy->Backup_Lost_Data(l_data);
}
