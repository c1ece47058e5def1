// A button's action record: where it leads and whether through the loading
// scene. The screen's Button_Click_Effect runs it after the press effect.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/engine.h"
#include "platform/ui.h"

class Button_Click_Effect;

class Click_Effect_CallBack : public lb::Component {
public:
    lb::Ref<Button_Click_Effect> click_effect_controller;
    int32_t Parameter_Index = 0;
    lb::Ref<lb::Image> btn_img;
    lb::Ref<lb::Text> btn_txt;
    bool is_txt = false;
    bool loading_CallBack = false;

    bool on_event(std::string_view name) override;   // "Load_Scene"

    void Load_Scene();
    void CallBack();
    void set_up_controller(Button_Click_Effect* controller);
    void Change_Go_To_Index(int32_t index);
    void change_loading_callback(bool do_loading);
};
