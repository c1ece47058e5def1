// The chart clock: the song's music position, and the two pending spawn
// checks (player and opponent) compared against it once per frame.
#pragma once

#include "platform/audio.h"
#include "platform/engine.h"

class Arrow_Mouving_Controller;
class Read_Character_Story;

class Clip_Controller : public lb::Component {
public:
    lb::Ref<lb::AudioSource> source;
    float a_time_to_check = 0;
    bool check_time = false;
    lb::Ref<Arrow_Mouving_Controller> arr_main;
    lb::Ref<Read_Character_Story> enemy_main;
    float enemy_time = 0;
    bool enemy_time_check = false;

    float get_time();
    // The music position when this frame is on screen: the chart clock plus
    // the frame's length, because a frame's picture is seen, and answered,
    // during the next frame, whose clock judges the press. False while the
    // music is not playing (not started, paused, played out).
    bool shown_time(float& t);
    void Reset_Clips_Vars();
    void set_up_arr_main(Arrow_Mouving_Controller* arr);
    void set_up_enemy_main(Read_Character_Story* enemy);
    void change_clip(lb::AudioClip cl);
    void play_clip(float tm);
    void Set_A_Check(float time_to_check);
    void Set_Enemy_Check(float time_to_check);

    void on_setup() override;    // disarms both checks
    void on_update() override;   // fires due checks, player first
};
