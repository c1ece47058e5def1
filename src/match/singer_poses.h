// What both singers share: the lane, miss and idle poses of their animator,
// played by name and reachable from animation events.
#pragma once

#include <string_view>

#include "platform/animation.h"
#include "platform/engine.h"

class SingerPoses : public lb::Component {
public:
    lb::Ref<lb::Animator> animator;

    void Play_Up_Animation();
    void Play_Down_Animation();
    void Play_Left_Animation();
    void Play_Right_Animation();
    void Play_Miss_Animation();
    void Animation_Ended();
    bool on_event(std::string_view name) override;
};
