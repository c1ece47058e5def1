// The practice page of a free-play song: the rate (50 to 150 % in steps of
// 5, music and notes together), the bar the section starts on, how many
// bars it runs (or to the end), whether it loops; no-fail always. The
// choice lives in the practice session; START hands over to the practice run.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/engine.h"
#include "platform/ui.h"

class Practice_Controller : public lb::Component {
public:
    // Section lengths in bars, the last (0) meaning to the end of the song.
    static constexpr int32_t kLengths[] = {1, 2, 4, 8, 16, 0};

    lb::Ref<lb::Text> rate_text;
    lb::Ref<lb::Text> start_bar_text;
    lb::Ref<lb::Text> length_text;
    lb::Ref<lb::Text> loop_text;
    int32_t last_start_bar = 0;         // the last bar a player note is on (0-based)
    std::function<void()> begin;        // what START does (the scene builder's)
    std::function<void()> leave;        // what BACK does

    void on_start() override { refresh(); }

    void Rate_Step(int32_t direction);
    void Start_Bar_Step(int32_t direction);
    void Length_Step(int32_t direction);
    void Toggle_Loop();
    void Start();
    void Back();
    void refresh();
};
