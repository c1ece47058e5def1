// One free-play song's entry: owned (score + play) or locked (price, buy, try once).
// Given names: a "Mod" is a free-play song (Mod_Index its index, Mod_Price its price); buy_btn is
//   the play button.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/engine.h"
#include "platform/ui.h"

class Button_Click_Effect;
class Click_Effect_CallBack;
class FreePlay_Scene_Controller;

class FreePlay_Listings : public lb::Component {
public:
    int32_t Mod_Index = 0;
    lb::Ref<lb::Object> Opened_Container;
    lb::Ref<lb::Object> Lock_Container;
    lb::Ref<lb::Text> score_text;
    lb::Ref<lb::Button> Buy_Mod_Btn;
    lb::Ref<Click_Effect_CallBack> buy_btn;   // the play button
    int32_t Mod_Price = 0;
    lb::Ref<lb::Text> buy_text;
    lb::Ref<FreePlay_Scene_Controller> controller;

    void on_start() override;
    bool on_event(std::string_view name) override;

    void buy_btn_click();
    void Try_One_Time_Click();
    void Play_Click();
    void set_Up_Listing(int32_t od_index, FreePlay_Scene_Controller* control, Button_Click_Effect* effects_controller);
};
