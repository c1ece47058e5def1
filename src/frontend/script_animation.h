// A pulsing button image (small <-> large at a constant rate); Stop_Continue
// greys the button out for good.
#pragma once

#include "platform/engine.h"
#include "platform/math.h"
#include "platform/ui.h"

class Script_Animation : public lb::Component {
public:
    float speed = 5;               // UI units per second
    lb::Vec2 low_size;
    lb::Vec2 max_Size;
    lb::Ref<lb::Image> animated_object;
    lb::Ref<lb::Text> text;
    lb::Ref<lb::Button> btn;
    lb::Vec2 end_Size{0, 0};
    bool do_fade = true;

    void on_start() override;
    void on_update() override;

    void process_fading();
    void Stop_Continue();
};
