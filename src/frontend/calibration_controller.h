// The audio offset calibration: a steady click (our synthesiser's loop) with
// a beat on screen; the player taps any lane on the beat. The first taps are
// warm-up and dropped, then taps far from the others; once enough are in,
// the page shows how late (or early) the taps fall against the clicks,
// median and spread, and "Use this" saves the offset that lines them up.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/ui.h"

struct Tap_Summary {
    int32_t used = 0;        // taps kept
    int32_t dropped = 0;     // warm-up and outliers
    float median_ms = 0;     // positive: the taps come after the clicks
    float spread_ms = 0;     // median distance from the median
};

// Tap offsets in ms, in the order tapped: the first `warm_up` are dropped,
// then every one further than `outlier_ms` from the median of the rest.
Tap_Summary summarise_taps(std::span<const float> taps_ms, int32_t warm_up, float outlier_ms);

class Calibration_Controller : public lb::Component {
public:
    static constexpr int kMaxTaps = 64;
    lb::Ref<lb::AudioSource> click;      // plays the loop; its position is the clock of the beats
    float beat = 0.6f;                   // seconds (100 beats a minute)
    int32_t beats_per_bar = 4;
    int32_t warm_up = 4;
    int32_t enough = 12;                 // kept taps before a result is offered
    float outlier_ms = 90;
    lb::Ref<lb::Object> pulse;           // pops on every beat
    lb::Ref<lb::Text> beat_text;         // 1 2 3 4
    lb::Ref<lb::Text> status_text, result_text, last_text;
    lb::Ref<lb::Button> use_button;
    int32_t back_scene = 1;

    void on_start() override;
    void on_update() override;
    bool on_event(std::string_view name) override;

    void Tap();          // any lane
    void Use_This();     // saves the offset
    void Again();        // forgets the taps
    void Back();

    int32_t taps() const { return count_; }
    Tap_Summary summary() const;
    int32_t suggested_offset_ms() const;   // the setting that lines the taps up

private:
    void show();
    std::array<float, kMaxTaps> taps_{};
    int32_t count_ = 0;
    int32_t shown_beat_ = -1;
    bool saved_ = false;
};
