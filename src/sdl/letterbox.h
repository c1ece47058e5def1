// Fitting the portrait canvas into a window of any shape: the largest
// uniform scale that shows the whole canvas, centred, with bars on the two
// free sides. Pointer positions go back through the same mapping.
#pragma once

#include "engine/draw_list.h"
#include "platform/math.h"

namespace lb::sdl {

struct Letterbox {
    float scale = 1;     // window pixels per canvas unit
    float left = 0;      // window pixels from the left edge to the canvas
    float top = 0;       // window pixels from the top edge to the canvas
    float width = 0;     // canvas size in window pixels
    float height = 0;
};

inline Letterbox fit_canvas(int window_w, int window_h) {
    Letterbox b;
    if (window_w <= 0 || window_h <= 0) return b;
    const float sx = float(window_w) / canvas_width, sy = float(window_h) / canvas_height;
    b.scale = sx < sy ? sx : sy;
    b.width = canvas_width * b.scale;
    b.height = canvas_height * b.scale;
    b.left = (float(window_w) - b.width) * 0.5f;
    b.top = (float(window_h) - b.height) * 0.5f;
    return b;
}

// Window pixel (y down) -> canvas units (y up). Points in the bars land
// outside [0, canvas] and hit nothing.
inline Vec2 window_to_canvas(const Letterbox& b, float x, float y) {
    if (b.scale <= 0) return {};
    return {(x - b.left) / b.scale, canvas_height - (y - b.top) / b.scale};
}

// Canvas units (y up) -> window pixel (y down).
inline Vec2 canvas_to_window(const Letterbox& b, Vec2 p) {
    return {b.left + p.x * b.scale, b.top + (canvas_height - p.y) * b.scale};
}

}  // namespace lb::sdl
