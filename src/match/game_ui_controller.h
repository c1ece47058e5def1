// Lane input: touch areas and keys to presses and releases, receptor
// feedback, touch-area sizing, and pausing (button or app to background).
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/ui.h"

// Links the lane buttons to the match: it holds references to the referee, the music, the pause
// page and, for each lane, a receptor and a touch area. Any of these may be empty, and the methods
// test them before use.
class Resume_Page_Controller;
class Game_Behaviour;
class Arr_Animator;

class Game_Ui_Controller : public lb::Component {
public:
    lb::Ref<Resume_Page_Controller> Pause_Page;
    lb::Ref<lb::AudioSource> game_music;
    lb::Ref<Game_Behaviour> main;
    lb::Ref<Arr_Animator> Left_arr;
    lb::Ref<lb::Image> Left_Side_Button;
    lb::Ref<Arr_Animator> Down_arr;
    lb::Ref<lb::Image> Down_Side_Button;
    lb::Ref<Arr_Animator> Up_arr;
    lb::Ref<lb::Image> Up_Side_Button;
    lb::Ref<Arr_Animator> Right_arr;
    lb::Ref<lb::Image> Right_Side_Button;
    // Lane of the latest press, 1 to 4; 0 before the first, and a release does not clear it.
    int32_t btn_clicked = 0;

    void on_start() override;
    void on_app_pause(bool paused) override;
    void on_focus(bool has_focus) override;
    bool on_event(std::string_view name) override;

    void Left_btn_Click();
    void Down_btn_Click();
    void Up_btn_Click();
    void Right_btn_Click();
    void Left_btn_Click_Exit();
    void Down_btn_Click_Exit();
    void Up_btn_Click_Exit();
    void Right_btn_Click_Exit();
    void Pause_Game();
    // False also when no referee is linked.
    bool is_Hold_Arrow();

private:
    void lane_press(int32_t lane, lb::Image* area, Arr_Animator* arr);
    void lane_release(int32_t lane, lb::Image* area);
    void pause(bool do_ad);
};
