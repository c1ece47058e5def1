/*
 * Polls the referee's hit count each frame and, when it has changed, draws the latest error as a
 * coloured tick and a word. The ticks form a ring in which the newest hit takes over the oldest
 * tick, and each frame ages them all and turns age into opacity.
 */
#include "match/timing_display.h"

#include <algorithm>
#include <cmath>

#include "match/game_behaviour.h"
#include "platform/time.h"

namespace {
constexpr lb::Color kEarly{0.45f, 0.8f, 1.0f, 1};
constexpr lb::Color kLate{1.0f, 0.62f, 0.3f, 1};
constexpr lb::Color kOnTime{0.6f, 1.0f, 0.65f, 1};
}  // namespace

void Timing_Display::set_shown(bool shown) {
    if (root) root->set_active(shown);
}

void Timing_Display::on_start() {
    // Hits counted before this point are not shown as new.
    seen_ = referee ? referee->timing.count : 0;
    for (auto& t : ticks)
        if (t) t->color.a = 0;
    // Old enough that on_update clamps every tick to invisible.
    age_.fill(1e9f);
    if (marker) marker->color.a = 0;
}

void Timing_Display::show_hit(float ms) {
    const lb::Color c = std::fabs(ms) <= on_time_ms ? kOnTime : ms < 0 ? kEarly : kLate;
    if (lb::Image* t = ticks[size_t(next_)].get()) {
        // With the default sizes -75 ms gives -0.5, so x = -150; 300 ms is held at the bar's end,
        // x = 300.
        const float k = std::clamp(ms / window_ms, -1.0f, 1.0f);
        t->object().transform.position.x = k * bar_half_width;
        t->color = c;
    }
    age_[size_t(next_)] = 0;
    next_ = (next_ + 1) % kTicks;
    if (lb::Text* m = marker.get()) {
        const long long whole = std::lround(std::fabs(ms));
        if (std::fabs(ms) <= on_time_ms) m->set_text("ON TIME");
        else m->set_text(ms < 0 ? "EARLY " : "LATE ", whole);
        m->color = c;
    }
    marker_age_ = 0;
}

void Timing_Display::on_update() {
    if (!referee) return;
    const Hit_Timing& t = referee->timing;
    if (t.count != seen_) {
        seen_ = t.count;
        show_hit(t.last_ms);
    }
    const float dt = lb::Time::delta();   // game time: a pause freezes the marks too
    for (int i = 0; i < kTicks; ++i) {
        age_[size_t(i)] += dt;
        if (lb::Image* img = ticks[size_t(i)].get())
            img->color.a = std::clamp(1 - age_[size_t(i)] / tick_seconds, 0.0f, 1.0f);
    }
    marker_age_ += dt;
    // With marker_seconds at 0.6 the word is solid for 0.3 s and gone at 0.9 s.
    if (lb::Text* m = marker.get()) m->color.a = std::clamp(1.5f - marker_age_ / marker_seconds, 0.0f, 1.0f);
}
