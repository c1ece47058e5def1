// The tail of a hold arrow. While the hold is held it shrinks at the speed
// its arrow travelled and scores a step at every hold step's length
// (note_flight.h).
#pragma once

#include <cstdint>

#include "platform/engine.h"
#include "platform/math.h"
#include "platform/ui.h"

class Arrow_Behaviour;

class Hold_Bar_Behaviour : public lb::Component {
public:
    lb::Ref<lb::Object> bar_rect;       // its size.y is the bar's length
    lb::Ref<lb::Image> Hold_bar;
    lb::Ref<Arrow_Behaviour> Hold_Arrow;
    lb::Ref<lb::Image> ssc_img;
    float Bar_Speed = 55;
    int32_t Hold_Long = 1;
    float padding_at = 100;
    lb::Vec2 Move_To_Vec;
    bool Move = false;
    float passing = 0;
    float step_length = 500;   // one hold step's bar: the flight's step times the scroll speed

    void Apply_Hold_Long(int32_t hold_long, float arr_Padding, float hold_speed);
    void Set_Bar_Color(lb::Color cl);
    void Move_Hold_Bar() { Move = true; }
    void Stop_Hold_Bar() { Move = false; }
    void Mouving_The_Bar();

    void on_update() override;
};
