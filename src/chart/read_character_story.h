// The opponent's side of a song: plays the opponent chart against the same
// music clock. Nothing is judged; each arrival is reported to the referee
// (main), which turns the camera and plays the opponent's lane animation,
// so the camera and the opponent character are wired to the referee.
// Given names: Read_Character_Story is the opponent's note scheduler; a "Story" is a note chart;
//   Equivilant_Y = the target line.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "chart/chart_listener.h"
#include "chart/music_story.h"
#include "chart/note_cursor.h"
#include "chart/note_flight.h"
#include "chart/note_timeline.h"
#include "platform/engine.h"
#include "platform/ui.h"
#include "state/game_counter.h"

class Clip_Controller;
class Enemy_Arrow;

class Read_Character_Story : public lb::Component {
public:
    std::shared_ptr<Music_Story> Enemy_story;
    lb::Sprite Left_Arrow;
    lb::Sprite Down_Arrow;
    lb::Sprite Up_Arrow;
    lb::Sprite Right_Arrow;
    float Left_X = 0;
    float Down_X = 0;
    float Up_X = 0;
    float Right_X = 0;
    float Equivilant_Y = 0;
    float Arrow_Start = 0;
    float Arrow_End = 0;
    std::vector<lb::Ref<Enemy_Arrow>> Enemy_Arrows;
    std::vector<lb::Ref<Enemy_Arrow>> Left_Side;
    std::vector<lb::Ref<Enemy_Arrow>> Down_Side;
    std::vector<lb::Ref<Enemy_Arrow>> Up_Side;
    std::vector<lb::Ref<Enemy_Arrow>> Right_Side;
    std::vector<int32_t> Processing_Arrows;
    bool process_Enemy_story = false;
    lb::Ref<lb::ChartListener> main;
    int32_t hard_level_adding = 0;
    float scroll = 1;   // the player's scroll speed factor: the rival's lanes follow it
    float distance = 0;
    int32_t Reached_Note_Index = 0;
    float speed_of_level = 0;
    lb::Ref<Clip_Controller> clip;
    bool story_ended = false;
    std::vector<std::shared_ptr<Music_Story>> rest_Of_Story;
    int32_t StoryMode_reached_index = 0;

    // Start-up: busy flags, travel distance (from the geometry the player
    // scheduler handed over in its set-up), registration with the clock.
    void on_start() override;
    void on_update() override;

    // gb: the referee this side reports to.
    void Set_Up_Character_Story(lb::ChartListener* gb, float st, float end, float eq, float lef,
                                float dow, float up, float rig);
    void set_speed(float ss) { speed_of_level = ss; }
    void change_Level_Hard(int32_t hard_level_index) {
        hard_level_adding = lb::flight::difficulty_bonus(hard_level_index);
    }
    void Delay_Ended();
    void Enemy_Note_Arrived(Enemy_Arrow* arr, int32_t arrow_Index);
    void switch_levels_storyMode();
    int32_t get_Reached_Note_Index() const { return Reached_Note_Index; }
    void Backup_Lost_Data(Game_Counter::Lost_Data l_data);
    int32_t Arrows_Count_in_Screen();
    void Set_Up_Processing_Arrows();
    int32_t get_Available_Arrow();   // -1 (and the error line) when none is free

    void Analyse_Enemy_story();
    float calculate_Things(float eq_at);
    void Do_Time_Check(float Time_Checked);   // asks the clock to wake this side then
    void read_Music_Story();
    void end_of_story();

    // The chart clock as this frame is seen (Clip_Controller::shown_time).
    bool shown_time(float& t);

private:
    lb::NoteCursor cursor() { return {Enemy_story, Reached_Note_Index}; }
    float speed_of(const Music_Story::Note& n) const {
        return lb::flight::arrow_speed(speed_of_level, n.Speed, hard_level_adding) * scroll;
    }
    lb::NoteTimeline timeline() { return {cursor(), process_Enemy_story, story_ended}; }
};
