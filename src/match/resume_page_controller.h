// The pause page: resume, restart, main menu, vibration toggle.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/ui.h"

// Keeps the state of the pause page: the scene a restart loads, the vibration choice and the
// objects the buttons act on.
class Game_Behaviour;
class Game_Counter;

class Resume_Page_Controller : public lb::Component {
public:
    int32_t scene_index = 0;
    lb::Ref<lb::AudioSource> game_music;
    lb::Ref<lb::Object> Resume_Page;
    lb::Ref<lb::Button> Restart_Btn;
    lb::Ref<Game_Behaviour> main;
    lb::Ref<Game_Counter> controller;
    bool data_called = false;
    bool is_On = true;
    lb::Ref<lb::Text> vibrator_text;
    // A practice run or a replay: restart loads this scene again, and a
    // pause shows no advertisement.
    int32_t restart_scene = -1;
    bool pause_ads = true;

    void on_start() override;
    bool on_event(std::string_view name) override;

    void Pause_Page_Call(bool do_ad);
    void Resume_Click();
    void Restart_click();
    void Main_Menu_Click();
    void Toggle_Vibrator();

    // Looks the counter up when the link is empty; may return null.
    Game_Counter* get_controller();
    void interstitial_closed();
};
