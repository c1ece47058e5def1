/*
 * Builds a dark strip across the canvas at height y with two empty labels, and hands both to the
 * Timing_Summary component on the strip, which has the figures to show.
 */
#include "scenes/result_figures.h"

#include "frontend/timing_summary.h"
#include "scenes/widgets.h"

namespace lb {

void result_figures(Object* canvas, float y) {
    Image* strip = make_panel(canvas, "Result_Figures", "panel_dark", {540, y, 900, 112}, {1, 1, 1, 0.9f});
    auto* s = strip->object().add<Timing_Summary>();
    s->counts_text = make_label(&strip->object(), "Result_Counts_Text", "", {0, 24, 880, 50}, 34,
                                {1.0f, 0.84f, 0.25f, 1});
    s->timing_text = make_label(&strip->object(), "Result_Timing_Text", "", {0, -28, 880, 46}, 32,
                                {0.85f, 0.82f, 0.95f, 1}, Font::Body);
}

}  // namespace lb
