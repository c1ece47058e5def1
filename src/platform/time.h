// The game clock. Game time follows the time scale (0 freezes it); real
// time and audio do not.
#pragma once

namespace lb {

struct Time {
    static float delta();              // this frame's game-time step, seconds (0 while the scale is 0)
    static float unscaled_delta();     // this frame's real step, seconds
    static float scale();
    static void set_scale(float s);
    static double game_time();         // seconds of game time since launch
    static double real_time();         // seconds of real time since launch
    static float fixed_delta();        // the fixed step (0.02 s: 50 Hz)
    static long frame_count();
    static void set_target_frame_rate(int fps);
    static int target_frame_rate();
};

}  // namespace lb
