// A lane receptor: goes back to idle when its press animation ends, unless
// a hold note is being held.
// Given names: "Arr" is a lane's arrow receptor on the target line.
#pragma once

#include <string_view>

#include "platform/animation.h"
#include "platform/engine.h"
#include "platform/ui.h"

class Game_Ui_Controller;

class Arr_Animator : public lb::Component {
public:
    lb::Ref<lb::Image> img;
    lb::Ref<lb::Animator> animator;
    lb::Ref<Game_Ui_Controller> controller;

    void Press_Ended();
    bool on_event(std::string_view name) override;
};
