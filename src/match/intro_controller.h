// The countdown that opens a song, or the direct restart of a continued one.
#pragma once

#include <string_view>

#include "platform/animation.h"
#include "platform/engine.h"

class Game_Behaviour;

class Intro_Controller : public lb::Component {
public:
    lb::Ref<Game_Behaviour> main;
    lb::Ref<lb::Animator> animator;

    void on_start() override;
    bool on_event(std::string_view name) override;

    void Play_Two_Sound();
    void Play_Three_Sound();
    void Play_Go_Sound();
    void Hide_object();
};
