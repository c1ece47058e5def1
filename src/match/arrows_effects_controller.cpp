/*
 * Shows a small fixed set of particle systems at the four lane positions, retinting the press and
 * hit ones as they go. set_up_Particales stores the positions and parks the effects on lane 0; the
 * play calls then take a zero-based lane, switch an effect's object on at its first use, and move
 * it only when the lane differs from the one remembered for it. The remembered lanes start at 0,
 * so the parking must come before the first play.
 */
#include "match/arrows_effects_controller.h"

#include "chart/lanes.h"
#include "platform/random.h"

namespace {
// The match passes its button number minus one, so button 4 arrives as 3, while a button 0 arrives
// as -1 and is refused before it can index the four-slot arrays.
bool lane_ok(int32_t lane) { return lane >= 0 && lane < 4; }
}  // namespace

// The table is filled here too: set_up_Particales comes from the lane
// input's start, which may run before ours, and must already see lane 0's
// colour.
Arrows_Effects_Controller::Arrows_Effects_Controller() { fill_colors(); }

void Arrows_Effects_Controller::fill_colors() {
    for (int i = 0; i < 4; ++i) arrows_colors[i] = lb::lanes::color(palette, i);
}

void Arrows_Effects_Controller::on_start() {
    fill_colors();
    miss_effect_at.fill(0);
    diff_effects_at.fill(0);
    miss_effect_active.fill(false);
    diff_effect_active.fill(false);
}

void Arrows_Effects_Controller::set_up_Particales(float y, float x1, float x2, float x3, float x4) {
    arrows_x = {x1, x2, x3, x4};
    equivalnt_y = y;
    const lb::Vec3 at{x1, y, 0};
    if (auto* p = click_effect.get()) {
        p->object().transform.position = at;
        p->start_color = arrows_colors[0];
    }
    // The bound of 3 matches the per-effect arrays; a shorter list just fills fewer slots.
    for (size_t k = 0; k < diff_equivilant_effects.size() && k < 3; ++k) {
        if (auto* p = diff_equivilant_effects[k].get()) {
            p->object().transform.position = at;
            p->start_color = arrows_colors[0];
        }
    }
    for (size_t k = 0; k < Miss_Effects.size() && k < 2; ++k)
        if (auto* p = Miss_Effects[k].get()) p->object().transform.position = at;
}

void Arrows_Effects_Controller::play_click_effect(int32_t lane) {
    auto* p = click_effect.get();
    if (!p || !lane_ok(lane)) return;
    if (!click_effect_active) {
        p->object().set_active(true);
        click_effect_active = true;
    }
    if (lane != click_effect_at) {
        p->object().transform.position = {arrows_x[lane], equivalnt_y, 0};
        p->start_color = arrows_colors[lane];
        click_effect_at = lane;
    }
    if (!quiet) p->play();   // reduce motion: placed and coloured, never shown
}

void Arrows_Effects_Controller::play_equivilant_effect(int32_t lane) {
    // k indexes the three-slot arrays as well as the list, so the draw must stay below 3. With
    // only two effects listed, a draw of 2 shows nothing for that hit.
    const int k = lb::random_range(0, 3);
    if (!lane_ok(lane) || k >= static_cast<int>(diff_equivilant_effects.size())) return;
    auto* p = diff_equivilant_effects[k].get();
    if (!p) return;
    if (!diff_effect_active[k]) {
        p->object().set_active(true);
        diff_effect_active[k] = true;
    }
    if (lane != diff_effects_at[k]) {
        p->object().transform.position = {arrows_x[lane], equivalnt_y, 0};
        diff_effects_at[k] = lane;
        p->start_color = arrows_colors[lane];
    }
    if (!quiet) p->play();   // reduce motion: placed and coloured, never shown
}

void Arrows_Effects_Controller::play_Miss_Effect(int32_t lane) {
    const int k = lb::random_range(0, 2);
    if (!lane_ok(lane) || k >= static_cast<int>(Miss_Effects.size())) return;
    auto* p = Miss_Effects[k].get();
    if (!p) return;
    if (!miss_effect_active[k]) {
        p->object().set_active(true);
        miss_effect_active[k] = true;
    }
    // Miss effects keep their own colour wherever they go.
    if (lane != miss_effect_at[k]) {
        p->object().transform.position = {arrows_x[lane], equivalnt_y, 0};
        miss_effect_at[k] = lane;
    }
    if (!quiet) p->play();   // reduce motion: placed and coloured, never shown
}

void Arrows_Effects_Controller::play_loop_click_effect() {
    // Only the flag changes here; play_click_effect is what places and starts the effect.
    if (auto* p = click_effect.get()) p->looping = true;
}

void Arrows_Effects_Controller::stop_click_loop() {
    if (auto* p = click_effect.get()) p->looping = false;
}
