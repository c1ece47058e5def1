// A spinning disc; positive speed turns it counter-clockwise.
#pragma once

#include "platform/engine.h"

class Cd_Rotating : public lb::Component {
public:
    float speed = 0;               // degrees per second
    lb::Ref<lb::Object> rect;
    bool move_cd = true;
    float counter = 0;             // current angle, degrees

    void on_update() override;
    void rotate();
};
