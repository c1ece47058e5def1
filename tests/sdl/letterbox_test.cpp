// Pointer positions through the letterbox: the canvas keeps its shape in
// any window, and a click lands on the canvas point drawn under it.
#include <gtest/gtest.h>

#include "sdl/letterbox.h"

using namespace lb;
using namespace lb::sdl;

namespace {

struct WindowCase {
    int w, h;
    float scale, left, top;
};

TEST(Letterbox, FitsTheCanvasWithBarsOnTheFreeSides) {
    const WindowCase cases[] = {
        {540, 960, 0.5f, 0, 0},          // the default window: exact fit
        {1080, 1920, 1, 0, 0},
        {1000, 960, 0.5f, 230, 0},       // wide: bars left and right
        {540, 1160, 0.5f, 0, 100},       // tall: bars top and bottom
        {1920, 1080, 0.5625f, 656.25f, 0},
    };
    for (const auto& c : cases) {
        const Letterbox b = fit_canvas(c.w, c.h);
        EXPECT_FLOAT_EQ(b.scale, c.scale) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(b.left, c.left) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(b.top, c.top) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(b.width / b.height, canvas_width / canvas_height);
    }
}

TEST(Letterbox, WindowPointsMapToCanvasUnitsWithYUp) {
    const Letterbox b = fit_canvas(1000, 960);   // scale 0.5, 230 px bars
    struct P { float wx, wy, cx, cy; };
    const P points[] = {
        {230, 0, 0, 1920},        // top-left of the picture = canvas top-left
        {770, 960, 1080, 0},      // bottom-right
        {500, 480, 540, 960},     // centre
        {230 + 45, 960 - 60, 90, 120},   // a lane button near the bottom-left
    };
    for (const auto& p : points) {
        const Vec2 c = window_to_canvas(b, p.wx, p.wy);
        EXPECT_NEAR(c.x, p.cx, 1e-3) << p.wx << "," << p.wy;
        EXPECT_NEAR(c.y, p.cy, 1e-3) << p.wx << "," << p.wy;
        const Vec2 back = canvas_to_window(b, c);
        EXPECT_NEAR(back.x, p.wx, 1e-3);
        EXPECT_NEAR(back.y, p.wy, 1e-3);
    }
    // In the bars: outside the canvas, so no button can be under it.
    EXPECT_LT(window_to_canvas(b, 100, 480).x, 0);
    EXPECT_GT(window_to_canvas(b, 900, 480).x, canvas_width);
}

TEST(Letterbox, EmptyWindowGivesNoDivisionByZero) {
    const Letterbox b = fit_canvas(0, 0);
    const Vec2 c = window_to_canvas(b, 10, 10);
    EXPECT_TRUE(std::isfinite(c.x) && std::isfinite(c.y));
}

}  // namespace
