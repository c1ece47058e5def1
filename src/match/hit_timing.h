// How early or late the player's hits were: each hit's error in
// milliseconds (press time minus the note's crossing of the target line,
// both on the chart clock; negative = early), summed as it comes so that a
// song never allocates for it. Beside the score: nothing here counts points.
#pragma once

#include <cmath>
#include <cstdint>

struct Hit_Timing {
    int32_t count = 0;
    float last_ms = 0;
    double sum = 0, sum_squares = 0;

    void record(float ms) {
        ++count;
        last_ms = ms;
        sum += ms;
        sum_squares += double(ms) * ms;
    }
    float mean_ms() const { return count > 0 ? float(sum / count) : 0.0f; }
    // Standard deviation of the errors: how far the hits scatter round their mean.
    float spread_ms() const {
        if (count < 2) return 0.0f;
        const double m = sum / count;
        const double v = sum_squares / count - m * m;
        return v > 0 ? float(std::sqrt(v)) : 0.0f;
    }
};
