// With "show timing" on: how early or late each hit was, under the
// receptors. A word with the milliseconds ("EARLY 23", "LATE 41", "ON TIME")
// for the last hit, and a hit-error bar whose ticks are the recent hits,
// fading as they age; the middle line is the note's exact moment. Watches
// the referee's timing; touches nothing of the match.
#pragma once

#include <array>
#include <cstdint>

#include "platform/engine.h"
#include "platform/ui.h"

class Game_Behaviour;

class Timing_Display : public lb::Component {
public:
    static constexpr int kTicks = 12;
    lb::Ref<Game_Behaviour> referee;
    lb::Ref<lb::Object> root;                  // switched off while not shown
    lb::Ref<lb::Text> marker;
    std::array<lb::Ref<lb::Image>, kTicks> ticks;
    float bar_half_width = 300;                // canvas units for window_ms
    float window_ms = 150;                     // the bar's ends; later hits sit on the end
    float on_time_ms = 20;                     // within this the word says ON TIME
    float tick_seconds = 3;                    // a tick fades away in this much game time
    float marker_seconds = 0.6f;

    void set_shown(bool shown);
    void on_start() override;
    void on_update() override;

private:
    int32_t seen_ = 0;
    int next_ = 0;
    std::array<float, kTicks> age_{};
    float marker_age_ = 1e9f;
    void show_hit(float ms);
};
