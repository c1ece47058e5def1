// The engine's random numbers: one seeded generator, deterministic in
// headless runs.
#pragma once

namespace lb {

int random_range(int min_inclusive, int max_exclusive);   // uniform; min when the range is empty
float random_value();                                       // uniform in [0, 1)

}  // namespace lb
