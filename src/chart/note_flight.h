// How a note flies: the heights of its path on the song canvas, its speed,
// the spawn-time formula the charts are timed with, the difficulty step and
// the length of a hold step. Both schedulers, the arrows, the catalog's
// chart checks and the song scene read these from here.
#pragma once

#include <cstdint>

namespace lb::flight {

// Heights, canvas units, y up. Arrows come in above the top edge, pass the
// target line and leave below the bottom.
constexpr float kCanvasHeight = 1920;   // the song canvas the game is laid out on
constexpr float start_line(float canvas_height) { return canvas_height + canvas_height + 250; }
constexpr float kTargetLine = 300;      // where the song scene puts Equivilant_Y
constexpr float kExitLine = -250;
// A press is judged within this much of the target line, both ends
// included; an arrow this far below it has been missed.
constexpr float kHitWindow = 300;
// From the start line to the target line of the song scene.
constexpr float kDistance = start_line(kCanvasHeight) - kTargetLine;

// An arrow moves kUnitsPerSpeed x its speed canvas units per second of game
// time. Its speed is the level's, plus the note's own term and the
// difficulty bonus, added in this order.
constexpr float kUnitsPerSpeed = 10;
constexpr float arrow_speed(float level_speed, float note_speed, int32_t bonus) {
    return level_speed + (note_speed + static_cast<float>(bonus));
}

// The music position at which an arrow of `speed` must leave the start
// line, `distance` above the target line, to reach it at `arrival`. In
// 32-bit float and in exactly this order: the charts are timed with it.
constexpr float spawn_time(float arrival, float speed, float distance) {
    return arrival + distance / (speed * -kUnitsPerSpeed);
}

// How far an arrow of `speed` still has to travel to its target line when
// the music stands at `now` and the note is due at `arrival`. Arrows are
// placed by this, not by adding up frame times: spawned up to a frame late
// and moved in steps of the last frame's length, they trailed the music by
// a frame or more.
constexpr float distance_to_go(float arrival, float now, float speed) {
    return (arrival - now) * speed * kUnitsPerSpeed;
}

// The player's scroll speed, a factor on every arrow's on-screen speed
// (1 = the song's own). A note still meets the target line at its time, so
// every length that stands for time on screen scales with it: the hit
// window, the path below the target line and the hold bars. At 1 every
// product is exact and the arrows fly as they always have.
constexpr float scrolled_exit_line(float target_line, float scroll) {
    return scroll > 1 ? target_line - (target_line - kExitLine) * scroll : kExitLine;
}

// Every difficulty step adds this much speed to every arrow of both sides.
constexpr int32_t kDifficultyStep = 80;
constexpr int32_t difficulty_bonus(int32_t difficulty) { return kDifficultyStep * difficulty; }

// Each step of a hold note stands for this much bar.
constexpr int32_t kHoldStepLength = 500;

}  // namespace lb::flight
