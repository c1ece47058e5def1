// The start screen: menu music, coin balance, banner and the arrival
// interstitial.
#pragma once

#include <string_view>

#include "platform/engine.h"
#include "platform/ui.h"

class Button_Click_Effect;
class Game_Counter;
class Music_Controller;

class StartScene_Controller : public lb::Component {
public:
    lb::Ref<lb::Text> coins_Text;
    lb::Ref<Button_Click_Effect> btn_effects;
    lb::Ref<Game_Counter> counter;
    lb::Ref<Music_Controller> music;

    void on_start() override;
    bool on_event(std::string_view name) override;   // "hide_banner_ad"

    void interstitial_closed();
    void hide_banner_ad();
};
