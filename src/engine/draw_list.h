// What the engine hands the backend to draw each frame: a flat list of
// sprites and text labels in canvas units (1080 x 1920, origin bottom-left,
// y up), already in back-to-front order. World objects are already mapped
// through the camera. The list is rebuilt every frame into reused storage.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/math.h"
#include "platform/ui.h"

namespace lb {

inline constexpr float canvas_width = 1080;
inline constexpr float canvas_height = 1920;

struct DrawCmd {
    enum class Kind : uint8_t { Sprite, Text, Rect };
    Kind kind = Kind::Sprite;
    Vec2 center;              // canvas units
    Vec2 size;                // canvas units, before rotation
    float rotation = 0;       // degrees, counter-clockwise
    Color color{1, 1, 1, 1};  // tint (sprite), fill (rect), text colour
    // Sprite
    Sprite sprite;
    Slice slice;              // nine-slice borders in source pixels
    bool tile_vertically = false;
    // Text: the string lives in the Text component until the end of the frame.
    std::string_view text;
    uint64_t text_key = 0;    // stable per label; with text_version it keys a render cache
    uint32_t text_version = 0;
    bool text_live = false;   // changes while shown (a counter): drawn from cached glyphs, not re-rendered
    float font_size = 0;
    TextAlign align = TextAlign::Center;
    Font font = Font::Display;
    Color outline{0, 0, 0, 0};
    float outline_size = 0;
};

struct DrawList {
    Color clear{0, 0, 0, 1};
    std::vector<DrawCmd> cmds;
    void reset() { cmds.clear(); }
};

}  // namespace lb
