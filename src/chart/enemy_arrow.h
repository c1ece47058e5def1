// One pooled opponent arrow: travels from the start line to the target line
// and tells the opponent scheduler when it arrives.
#pragma once

#include <cstdint>

#include "platform/engine.h"
#include "platform/math.h"
#include "platform/ui.h"

class Read_Character_Story;

class Enemy_Arrow : public lb::Component {
public:
    float Speed = 5;
    int32_t Arrow_Index = 0;
    lb::Ref<lb::Object> rect_transform;
    lb::Ref<lb::Image> Arrow_Img;
    lb::Ref<Read_Character_Story> controller;
    bool move_Arrow = false;
    lb::Vec2 start_Pos;
    lb::Vec2 end_Pos;
    int32_t Object_Index = 0;
    float note_time = 0;   // chart time at which it arrives on the target line

    void Set_Up_Arrow(Read_Character_Story* cont, int32_t Arrow, lb::Vec2 start, lb::Vec2 end,
                      float speed);
    void Set_Up_Arrow_Look(int32_t new_Btn_Look, lb::Sprite sp);
    int32_t get_Object_Index() const { return Object_Index; }

    void on_update() override;

    lb::Transform& rect();
};
