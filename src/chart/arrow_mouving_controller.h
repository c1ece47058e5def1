// The player's side of a song: lane geometry, the chart timeline against the
// music clock, the two arrow pools, story-level chaining, and the judgement
// of presses, misses and holds.
// Given names: "Mouving" means moving; a "Story" is a note chart; Check_if_Equivilant = is the
//   lane's oldest arrow in the hit window; Equivilant_Y = the target line.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "chart/chart_listener.h"
#include "chart/music_story.h"
#include "chart/note_cursor.h"
#include "chart/note_flight.h"
#include "chart/note_timeline.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/math.h"
#include "platform/ui.h"
#include "state/game_counter.h"

class Arrow_Behaviour;
class Clip_Controller;
class Read_Character_Story;

class Arrow_Mouving_Controller : public lb::Component {
public:
    lb::Ref<lb::Object> main_canvas;   // its size.y is the canvas height H
    lb::Sprite Left_Arrow;
    lb::Color Left_Arrow_Color;
    lb::Sprite Down_Arrow;
    lb::Color Down_Arrow_Color;
    lb::Sprite Up_Arrow;
    lb::Color Up_Arrow_Color;
    lb::Sprite Right_Arrow;
    lb::Color Right_Arrow_Color;
    std::vector<lb::Ref<Arrow_Behaviour>> Hold_Arrows_Objects;
    std::vector<lb::Ref<Arrow_Behaviour>> Main_Arrows;
    float Arrow_Start = 0;
    float Arrow_End = 0;
    float Equivilant_Y = 0;
    float Left_X = 0;
    float Down_X = 0;
    float Up_X = 0;
    float Right_X = 0;
    bool is_A_StoryMode = false;
    std::vector<std::shared_ptr<Music_Story>> rest_Of_Story;
    std::shared_ptr<Music_Story> the_story;
    bool process_The_Story = false;
    int32_t hard_level_adding = 0;
    lb::Ref<lb::ChartListener> main;   // the referee: told of holds, misses, phrase and song ends
    // Lane lists: on-screen arrows not yet judged, oldest first. Capacity is
    // reserved at start-up so a running song never allocates.
    std::vector<lb::Ref<Arrow_Behaviour>> Left_Side;
    std::vector<lb::Ref<Arrow_Behaviour>> Down_Side;
    std::vector<lb::Ref<Arrow_Behaviour>> Up_Side;
    std::vector<lb::Ref<Arrow_Behaviour>> Right_Side;
    std::vector<int32_t> Processing_Arrows;
    std::vector<int32_t> Processing_Hold_Arrows;
    float distance = 0;
    int32_t Reached_Note_Index = 0;
    lb::Ref<Clip_Controller> clip;
    float speed_of_level = 0;
    int32_t StoryMode_reached_index = 0;
    std::vector<lb::AudioClip> StorysClips;
    bool arrows_story_ended = false;
    // The opponent's scheduler: takes this side's lane geometry at start-up
    // and switches charts and restores snapshots together with it.
    lb::Ref<Read_Character_Story> opponent;
    float hit_note_time = 0;   // chart time of the note the last hit found
    float scroll = 1;          // the player's scroll speed factor (note_flight.h)
    int32_t palette = 0;       // the lane colours (lanes.h): 0 the game's, 1 the colour-blind-safe set

    // Start-up: colours, geometry, busy flags, hands the geometry to the
    // opponent scheduler (before its own start) and registers with the clock.
    void on_setup() override;
    void on_update() override;

    // Timeline, speed and story sequencing
    void set_speed(float ss) { speed_of_level = ss; }
    void change_Level_Hard(int32_t hard_level_index) {
        hard_level_adding = lb::flight::difficulty_bonus(hard_level_index);
    }
    int32_t get_Story_Counts();
    float get_Screen_Height();
    bool is_the_game_final();
    void Delay_Ended();
    void Process_Story_End();
    void Analyse_The_Story();
    float calculate_Delay(float note_in_arrow_time);
    void Do_Time_Check(float Time_Checked);   // asks the clock to wake this side then
    void read_Music_Story();
    void read_Music_Arrow(int32_t Arr_Index, Arrow_Behaviour* arr_instant);
    void end_of_story();
    void Set_Up_Processing_Arrows();
    void Set_Up_Processing_Hold_Arrows();
    // A free slot, the highest free index; -1 (and the error line) when the
    // pool is exhausted.
    int32_t get_Available_Arrow();
    int32_t get_Available_Hold_Arrow();

    // Lanes and judgement
    int32_t Arrows_Count_in_Screen();
    bool Check_if_Equivilant(int32_t btn_Index);
    void process_remove_equivilant_arr(Arrow_Behaviour* instant, int32_t btn_index);
    void process_hold_ended(Arrow_Behaviour* instant, int32_t btn_index, bool from_click_exit);
    void process_Arrow_Miss(int32_t Arrow_Index);
    void process_Arrow_Passed_End_Point(Arrow_Behaviour* arrow, int32_t Object_Index);
    void process_Hold_Arrow_Passed_End_Point(Arrow_Behaviour* arrow, int32_t Object_Index);
    void hold_arrow_step(int32_t arr_index);

    // Continue snapshot
    Game_Counter::Lost_Data get_Lost_Data();
    void Backup_Lost_Data(Game_Counter::Lost_Data l_data);

    // The chart clock as this frame is seen (Clip_Controller::shown_time).
    bool shown_time(float& t);

    // The lane list of a lane value (1 left, 2 down, 3 up, any other right).
    std::vector<lb::Ref<Arrow_Behaviour>>& lane_list(int32_t lane);

private:
    lb::NoteCursor cursor() { return {the_story, Reached_Note_Index}; }
    float note_speed() { return lb::flight::arrow_speed(speed_of_level, cursor().note().Speed, hard_level_adding) * scroll; }
    lb::NoteTimeline timeline() { return {cursor(), process_The_Story, arrows_story_ended}; }
    void end_of_phrase_check();
};
