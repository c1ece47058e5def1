// The referee of one song: score, combo, misses, the tug-of-war slider,
// loss at the miss limit, the end delay and the result hand-over. It hears
// the chart side through ChartListener.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>
#include <string_view>

#include "chart/chart_listener.h"
#include "match/hit_timing.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/routine.h"
#include "platform/ui.h"
#include "state/song_report.h"

class Camera_Controller;
class Arrow_Mouving_Controller;
class Read_Character_Story;
class Player_Behaviour;
class Character_Behaviour;
class SingerPoses;
class Arrows_Effects_Controller;
class Arrow_Behaviour;
class Game_Counter;
class Music_Controller;

class Game_Behaviour : public lb::Component, public lb::ChartListener {
public:
    float Speed_Level = 80;
    lb::Ref<Camera_Controller> cam_Controller;
    lb::Ref<Arrow_Mouving_Controller> Arrows_Controller;
    lb::Ref<lb::AudioSource> level_SoundClip;
    lb::Ref<Read_Character_Story> Enemy_Arrows_Controller;
    int32_t VibrationMilliSeconds = 100;
    lb::Ref<Player_Behaviour> main_Player;
    lb::Ref<lb::Text> Score_Text;
    lb::Ref<lb::Text> Miss_Text;
    lb::Ref<lb::Text> Combo_Text;
    lb::Ref<lb::Slider> game_slider;
    int32_t score = 4;
    bool game_start = false;
    int32_t miss = 0;
    int32_t combo = 0;
    int32_t counted_score = 0;
    int32_t backup_Score = 0;
    bool can_vibrate = true;
    lb::Ref<Arrows_Effects_Controller> effects;
    bool enemy_ArrowStory_ended = false;
    bool main_ArrowStory_Ended = false;
    bool dont_process_lost = false;
    bool count_Miss_Counts_By_Percentage = true;
    int32_t Level_Miss_Counts = 20;
    int32_t Notes_Miss_Percentage = 20;
    int32_t notes_counts = 0;
    float pre = 0;
    float m_pre = 0;
    int32_t counting_score = 0;
    bool hold_arr = false;
    int32_t hold_click_index = 0;
    lb::Ref<Arrow_Behaviour> arr_hold_instant;
    lb::Ref<Game_Counter> game_data;
    lb::Ref<Music_Controller> music;
    float delay_after_last_arrow = 4;
    // The opponent character, posed on each of the opponent's arrivals.
    lb::Ref<Character_Behaviour> opponent_character;

    // Beside the scoring, for the timing marker and the result screens:
    // each hit's timing, the taps that found a note, the longest combo.
    Hit_Timing timing;
    int32_t notes_hit = 0;
    int32_t best_combo = 0;
    // Where this song's best accuracy is kept (Player_Settings); empty keeps none.
    std::string accuracy_key;

    // A practice run or a replay being watched: no song start counted for
    // the rate prompt, nothing handed to the result screens, and the song
    // ends on this scene instead (-1: the win or lose screen).
    int32_t result_scene = -1;
    // Told of the result as it is settled (won or not), once the song's
    // report is filled in and before the scene goes.
    std::vector<std::function<void(bool won)>> on_result;
    // Where the music starts when the countdown ends (a practice section).
    float start_at = 0;

    // The figures of the song so far (what the result screens show).
    Song_Report song_report() const;

    // Scene start: speeds, note count, miss limit, slider steps, labels,
    // difficulty, vibration setting, rate-prompt counter.
    void on_start() override;
    bool on_event(std::string_view name) override;

    bool player_Click(int32_t btn_Index);
    void player_Click_Exit(int32_t btn_index);
    void set_up_hold_click(Arrow_Behaviour* arr_instant, int32_t click_index);
    void hold_arrow_step(int32_t btn_Index);
    void exit_from_the_arrow();
    bool Get_Hold_State() const { return hold_arr; }
    void process_Miss();
    void Process_ArrowStory_End();
    void change_Game_SoundClip(lb::AudioClip cl);
    void process_game_Result();
    void process_Story_Win();
    void process_Game_Lost();
    void Start_The_Game();
    void start_Game_by_Backup();
    void change_level_hard_level(int32_t hard_level_index);
    void change_vibrator_state(bool val) { can_vibrate = val; }
    void Move_Camera_To_Middle();
    void set_up_Particales(float y, float x1, float x2, float x3, float x4);
    float get_Screen_Height();
    Game_Counter* get_game_data();
    Music_Controller* get_Music();

    void update_Score_text();
    void update_Miss_text();
    void update_Combo_text();
    void update_Slider();
    void Vibrate();
    lb::Routine make_a_delay_before_end();

    // What the chart side reports (ChartListener), each on to the given
    // operation that rules on it.
    void hold_started(Arrow_Behaviour* arrow, int32_t lane) override { set_up_hold_click(arrow, lane); }
    void hold_step(int32_t lane) override { hold_arrow_step(lane); }
    void hold_ran_out() override { exit_from_the_arrow(); }
    void note_missed() override { process_Miss(); }
    void phrase_ended(lb::ChartSide side) override;
    void opponent_sang(int32_t lane) override;
    void next_chart(lb::AudioClip clip) override { change_Game_SoundClip(clip); }
    void song_over() override { process_game_Result(); }

private:
    void record_hit_timing();
    void report_result(bool won);
    static void play_lane_animation(SingerPoses* singer, int32_t lane);
};
