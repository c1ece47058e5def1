/*
 * Sends the opponent's arrows down four lanes so that each meets the target line at its note's
 * time. While process_Enemy_story is set, a frame looks at the next note and books a wake-up with
 * the clock; Delay_Ended then launches the arrow and sets the flag again. Enemy_Note_Arrived frees
 * the arrow and, once the chart is spent and nothing is in flight, reports the phrase's end.
 * Set_Up_Character_Story has to come before on_start, which works out the travel distance from its
 * heights.
 */
#include "chart/read_character_story.h"

#include <cmath>

#include "chart/clip_controller.h"
#include "chart/enemy_arrow.h"
#include "chart/lanes.h"

void Read_Character_Story::Set_Up_Character_Story(lb::ChartListener* gb, float st, float end, float eq,
                                                  float lef, float dow, float up, float rig) {
    main = gb;
    Equivilant_Y = eq;
    Arrow_Start = st;
    Arrow_End = end;
    Left_X = lef;
    Down_X = dow;
    Up_X = up;
    Right_X = rig;
}

void Read_Character_Story::on_start() {
    Set_Up_Processing_Arrows();
    Left_Side.reserve(Enemy_Arrows.size());
    Down_Side.reserve(Enemy_Arrows.size());
    Up_Side.reserve(Enemy_Arrows.size());
    Right_Side.reserve(Enemy_Arrows.size());
    distance = std::fabs(Arrow_Start - Equivilant_Y);
    if (Clip_Controller* c = clip.get()) c->set_up_enemy_main(this);
}

// Without a clock this returns false and leaves t as it was.
bool Read_Character_Story::shown_time(float& t) {
    Clip_Controller* c = clip.get();
    return c && c->shown_time(t);
}

// Appends one free flag per pooled arrow, so a flag and its arrow share an index. A second call
// would add flags with no arrow behind them.
void Read_Character_Story::Set_Up_Processing_Arrows() {
    for (size_t i = 0; i < Enemy_Arrows.size(); ++i) Processing_Arrows.push_back(0);
}

int32_t Read_Character_Story::get_Available_Arrow() {
    return lb::pool::take_slot(Processing_Arrows, "Gonna Need More Arrows");
}

int32_t Read_Character_Story::Arrows_Count_in_Screen() {
    return lb::pool::in_flight(Left_Side, Down_Side, Up_Side, Right_Side);
}

void Read_Character_Story::on_update() {
    if (!process_Enemy_story) return;
    if (!cursor().finished())
        Analyse_Enemy_story();
    else
        process_Enemy_story = false;
}

// The speed includes the scroll factor, so a faster scroll launches later. With distance 3790 and
// speed 100 an arrow covers 1000 units a second: a note due at 10 s leaves at 10 - 3.79 = 6.21 s.
// Needs an unfinished cursor, which on_update checks first.
float Read_Character_Story::calculate_Things(float eq_at) {
    return lb::flight::spawn_time(eq_at, speed_of(cursor().note()), distance);
}

void Read_Character_Story::Analyse_Enemy_story() {
    timeline().look_ahead(calculate_Things(cursor().note().Delay), [this] { read_Music_Story(); },
                          [this](float t) { Do_Time_Check(t); });
}

void Read_Character_Story::Do_Time_Check(float Time_Checked) {
    if (Clip_Controller* c = clip.get()) c->Set_Enemy_Check(Time_Checked);
}

void Read_Character_Story::Delay_Ended() {
    timeline().wake([this] { read_Music_Story(); });
}

void Read_Character_Story::end_of_story() { timeline().end(); }

void Read_Character_Story::read_Music_Story() {
    // Every opponent note plays as a tap: Hold_Long is not looked at.
    const Music_Story::Note& n = cursor().note();
    const int32_t slot = get_Available_Arrow();
    if (slot < 0) return;   // dropped: a busy arrow must not be pulled out of flight
    Enemy_Arrow* arrow = Enemy_Arrows[static_cast<size_t>(slot)].get();
    if (!arrow) return;
    Processing_Arrows[static_cast<size_t>(slot)] = 1;

    using lb::lanes::pick;
    const int32_t lane = lb::lanes::lane_of(n.Arrow_Index);
    const float x = pick(lane, Left_X, Down_X, Up_X, Right_X);
    pick(lane, Left_Side, Down_Side, Up_Side, Right_Side).push_back(arrow);
    arrow->Set_Up_Arrow_Look(lane, pick(lane, Left_Arrow, Down_Arrow, Up_Arrow, Right_Arrow));
    arrow->note_time = n.Delay;
    arrow->Set_Up_Arrow(this, n.Arrow_Index, lb::Vec2(x, Arrow_Start), lb::Vec2(x, Equivilant_Y),
                        speed_of(n));
}

void Read_Character_Story::Enemy_Note_Arrived(Enemy_Arrow* arr, int32_t arrow_Index) {
    const int32_t lane = lb::lanes::lane_of(arrow_Index);
    if (lb::ChartListener* referee = main.get()) referee->opponent_sang(lane);
    std::vector<lb::Ref<Enemy_Arrow>>* list = &lb::lanes::pick(lane, Left_Side, Down_Side, Up_Side, Right_Side);
    // Lane lists are in launch order, so the front entry is taken as the one that arrived. It goes
    // before the count below, which must reach 0 on the last arrow.
    if (!list->empty()) list->erase(list->begin());
    if (arr) {
        lb::pool::free_slot(Processing_Arrows, arr->get_Object_Index());
        arr->object().set_active(false);
    }
    if (story_ended && Arrows_Count_in_Screen() == 0) {
        if (lb::ChartListener* referee = main.get()) referee->phrase_ended(lb::ChartSide::Opponent);
        story_ended = false;
    }
}

void Read_Character_Story::switch_levels_storyMode() {
    // The index names the track to start next: at 0, rest_Of_Story[0] starts and 1 is stored. Past
    // the last track nothing changes.
    const int32_t k = StoryMode_reached_index;
    if (k < 0 || k >= static_cast<int32_t>(rest_Of_Story.size())) return;
    StoryMode_reached_index = k + 1;
    cursor().start(rest_Of_Story[static_cast<size_t>(k)]);
    process_Enemy_story = true;
    story_ended = false;
}

void Read_Character_Story::Backup_Lost_Data(Game_Counter::Lost_Data l_data) {
    cursor().resume_at(l_data.Enemy_Reached_Note_Index);
    process_Enemy_story = true;
    StoryMode_reached_index = l_data.Song_Index;
    if (l_data.is_Story_Mode && l_data.Song_Index > 0) {
        const size_t j = static_cast<size_t>(l_data.Song_Index - 1);
        // Assigned directly, since cursor().start would reset the note index restored above.
        // Song_Index 2 selects rest_Of_Story[1]; the finished test below then measures against
        // this chart.
        if (j < rest_Of_Story.size()) Enemy_story = rest_Of_Story[j];
    }
    if (cursor().finished()) {
        // The opponent had sung its whole phrase before the loss.
        if (lb::ChartListener* referee = main.get()) referee->phrase_ended(lb::ChartSide::Opponent);
        story_ended = false;
    }
}
