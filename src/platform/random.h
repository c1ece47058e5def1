// The engine's random numbers: one seeded generator (mt19937), deterministic in
// headless runs and the same on every platform for the same seed.
// random_range(lo, hi) = lo + (draw * (hi - lo)) >> 32 for one 32-bit draw;
// random_value() = (draw >> 8) / 2^24.
#pragma once

namespace lb {

int random_range(int min_inclusive, int max_exclusive);   // uniform; min when the range is empty
float random_value();                                       // uniform in [0, 1)

}  // namespace lb
