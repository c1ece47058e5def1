// One pooled player arrow: travels from the start line through the target
// line to the end of its path and reports its miss and its end to the
// scheduler. Hold arrows carry a Hold_Bar_Behaviour.
// Given names: is_Equivilant = the arrow is inside the hit window; Equivalent_Arrow_Y = the target line.
//
// Scene layout it expects: Arrow_Img on a child object (a held hold arrow
// hides its head by switching that child off while the arrow keeps running);
// rect_transform is the arrow's own object; Object_Index its slot in the pool.
#pragma once

#include <cstdint>

#include "chart/note_flight.h"
#include "platform/engine.h"
#include "platform/math.h"
#include "platform/ui.h"

class Arrow_Mouving_Controller;
class Hold_Bar_Behaviour;

class Arrow_Behaviour : public lb::Component {
public:
    float click_padding = lb::flight::kHitWindow;
    float Speed = 5;
    int32_t Arrow_Index = 0;
    lb::Ref<lb::Object> rect_transform;
    lb::Ref<lb::Image> Arrow_Img;
    lb::Ref<Hold_Bar_Behaviour> hold_Bar;
    bool hold_arrow_state = false;
    lb::Ref<Arrow_Mouving_Controller> controller;
    bool move_Arrow = false;
    lb::Vec2 start_Pos;
    lb::Vec2 end_Pos;
    float Equivalent_Arrow_Y = 0;
    bool processed_The_Equivalent = false;
    int32_t Object_Index = 0;
    float passing_y = 0;
    float note_time = 0;   // chart time at which the note meets the target line
    float scroll = 1;      // the scroll speed factor: the window and hold lengths scale with it

    void Set_Up_Arrow(Arrow_Mouving_Controller* cont, float Equivalent_Y, int32_t Arrow,
                      lb::Vec2 start, lb::Vec2 end, float speed);
    void Set_Up_Hold(int32_t hold_long);
    void Set_Up_Arrow_Look(int32_t new_Btn_Look, lb::Sprite sp, lb::Color cl);
    bool is_Equivilant();
    bool arrow_state() const { return hold_arrow_state; }
    int32_t get_Object_Index() const { return Object_Index; }
    void move_the_hold();
    void stop_hold_move();
    void Hold_arrow_step();
    void Hold_Ended();
    void Move_To();

    void on_update() override;

    // The rectangle that moves: rect_transform, or the arrow's own object.
    lb::Transform& rect();
};
