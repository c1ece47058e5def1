// Small value types shared by the engine and the game.
#pragma once
#include <cmath>

namespace lb {

// Equality compares floats exactly, so two values that differ only by rounding are unequal.
struct Vec2 {
    float x = 0, y = 0;
    constexpr Vec2() = default;
    constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}
    constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
    constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
    constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
    constexpr bool operator==(const Vec2&) const = default;
    float length() const { return std::sqrt(x * x + y * y); }
};

struct Vec3 {
    float x = 0, y = 0, z = 0;
    constexpr Vec3() = default;
    // Leaving out z puts the point at depth 0.
    constexpr Vec3(float x_, float y_, float z_ = 0) : x(x_), y(y_), z(z_) {}
    constexpr Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
    constexpr bool operator==(const Vec3&) const = default;
    float length() const { return std::sqrt(x * x + y * y + z * z); }
};

// The default is opaque white, which leaves the other colour unchanged when multiplied.
struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    constexpr Color() = default;
    constexpr Color(float r_, float g_, float b_, float a_ = 1) : r(r_), g(g_), b(b_), a(a_) {}
    constexpr bool operator==(const Color&) const = default;
    // Tints channel by channel, alpha included, and does not clamp: factors above 1 can push a
    // channel past 1.
    constexpr Color operator*(Color o) const { return {r * o.r, g * o.g, b * o.b, a * o.a}; }
};

// Moves `current` towards `target` by at most `max_delta`; lands exactly on
// the target when it is within reach (the arrows and the camera rely on this).
inline Vec2 move_towards(Vec2 current, Vec2 target, float max_delta) {
    const float dx = target.x - current.x, dy = target.y - current.y;
    const float sq = dx * dx + dy * dy;
    // The zero test prevents a division by zero below. Squaring loses the sign, so without the
    // max_delta >= 0 test a step of -5 would jump to a target 3 away.
    if (sq == 0.0f || (max_delta >= 0.0f && sq <= max_delta * max_delta)) return target;
    const float dist = std::sqrt(sq);
    // From (0, 0) to (6, 8) with a step of 5, dist is 10 and the result is (3, 4). A negative step
    // moves away from the target.
    return {current.x + dx / dist * max_delta, current.y + dy / dist * max_delta};
}

inline Vec3 move_towards(Vec3 current, Vec3 target, float max_delta) {
    const float dx = target.x - current.x, dy = target.y - current.y, dz = target.z - current.z;
    // Depth counts towards the distance, so a gap in z uses up part of the step.
    const float sq = dx * dx + dy * dy + dz * dz;
    if (sq == 0.0f || (max_delta >= 0.0f && sq <= max_delta * max_delta)) return target;
    const float dist = std::sqrt(sq);
    return {current.x + dx / dist * max_delta, current.y + dy / dist * max_delta,
            current.z + dz / dist * max_delta};
}

}  // namespace lb
