// One per screen: click sound, a few quick fade-ins of the pressed button's
// image or caption, then the button's action.
#pragma once

#include <cstdint>

#include "platform/engine.h"
#include "platform/math.h"
#include "platform/ui.h"

class Click_Effect_CallBack;
class Game_Counter;
class Music_Controller;

class Button_Click_Effect : public lb::Component {
public:
    bool process_effect = false;
    float speed = 600;             // hundredths of full opacity per second
    int32_t time_showing = 3;      // fade-ins before the action runs
    lb::Color img_color{1, 1, 1, 1};
    lb::Ref<Click_Effect_CallBack> tmp;
    lb::Ref<lb::Text> tmp_txt;
    lb::Ref<lb::Image> tmp_img;
    bool is_txt = false;
    lb::Ref<Music_Controller> music;
    lb::Ref<Game_Counter> game_data;
    int32_t tmp_showing_count = 0;

    void on_update() override;

    void Set_Button_Click(Click_Effect_CallBack* obj, bool is_txt_btn, lb::Image* btn_img, lb::Text* txt);
    void Click_call_Back();
    void txt_effect();
    void img_effect();

    Music_Controller* get_Music();
    Game_Counter* get_game_Data();
};
