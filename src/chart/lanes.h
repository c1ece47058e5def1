// The four lanes: their numbers, names, arrow pictures and colours, and the
// rule by which a chart's lane value is played. Numbers are 1 left, 2 down,
// 3 up, 4 right everywhere; tables here are indexed by number - 1.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/math.h"

namespace lb::lanes {

constexpr int32_t kCount = 4;

// A chart value other than 1, 2 or 3 plays as the right lane.
constexpr int32_t lane_of(int32_t arrow_index) {
    return (arrow_index == 1 || arrow_index == 2 || arrow_index == 3) ? arrow_index : 4;
}
constexpr int32_t slot(int32_t lane) { return lane_of(lane) - 1; }

// The one of four per-lane things that serves a lane value.
template <class T>
T& pick(int32_t lane, T& left, T& down, T& up, T& right) {
    switch (lane_of(lane)) {
        case 1: return left;
        case 2: return down;
        case 3: return up;
        default: return right;
    }
}

constexpr const char* kName[kCount] = {"left", "down", "up", "right"};

// The player's arrows, their hold bars and their effects: the bytes
// (255, 129, 252), (67, 242, 255), (74, 255, 108), (255, 108, 118) / 255.
constexpr Color kColor[kCount] = {
    {1.0f, 0.5058824f, 0.9882353f, 1.0f},
    {0.2627451f, 0.9490196f, 1.0f, 1.0f},
    {0.2901961f, 1.0f, 0.4235294f, 1.0f},
    {1.0f, 0.4235294f, 0.4627451f, 1.0f},
};

// The colour-blind-safe set (lb.lane_palette 1): blue, sky, yellow,
// vermillion, apart in lightness too (CIE L* 46, 70, 89, 55). The art's
// receptor_safe_* pictures are drawn in the same colours.
constexpr Color kSafeColor[kCount] = {
    {0.0f, 0.4470588f, 0.6980392f, 1.0f},
    {0.3372549f, 0.7058824f, 0.9137255f, 1.0f},
    {0.9411765f, 0.8941176f, 0.2588235f, 1.0f},
    {0.8352941f, 0.3686275f, 0.0f, 1.0f},
};
constexpr Color color(int32_t palette, int32_t slot) { return palette == 1 ? kSafeColor[slot] : kColor[slot]; }

// Sprite names: the player's arrow heads, and the receptors on the target
// line in their "idle", "press" and "click" looks (palette 1: the safe set).
constexpr const char* kArrowSprite[kCount] = {"arrow_left", "arrow_down", "arrow_up", "arrow_right"};
inline std::string receptor_sprite(int32_t lane, std::string_view look, int32_t palette = 0) {
    std::string s = palette == 1 ? "receptor_safe_" : "receptor_";
    s += kName[slot(lane)];
    s += '_';
    s += look;
    return s;
}

}  // namespace lb::lanes
