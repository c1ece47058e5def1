// Press, hit and miss particles on the target line, moved to the lane that
// needs them and tinted in its colour. A fixed pool: one press effect,
// three hit effects, two miss effects.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/engine.h"
#include "platform/math.h"
#include "platform/particles.h"

class Arrows_Effects_Controller : public lb::Component {
public:
    Arrows_Effects_Controller();

    lb::Ref<lb::ParticleSystem> click_effect;
    std::array<lb::Color, 4> arrows_colors;
    int32_t palette = 0;   // the lane colours the table is filled with (lanes.h)
    bool quiet = false;    // reduce motion: no particles
    std::array<float, 4> arrows_x{};
    int32_t click_effect_at = 0;
    float equivalnt_y = 0;
    bool click_effect_active = false;
    std::vector<lb::Ref<lb::ParticleSystem>> Miss_Effects;
    std::array<int32_t, 2> miss_effect_at{};
    std::array<bool, 2> miss_effect_active{};
    std::vector<lb::Ref<lb::ParticleSystem>> diff_equivilant_effects;
    std::array<int32_t, 3> diff_effects_at{};
    std::array<bool, 3> diff_effect_active{};

    void on_start() override;

    void set_up_Particales(float y, float x1, float x2, float x3, float x4);
    void play_click_effect(int32_t lane);
    void play_equivilant_effect(int32_t lane);
    void play_Miss_Effect(int32_t lane);
    void play_loop_click_effect();
    void stop_click_loop();

private:
    void fill_colors();
};
