// What the result screens show beside the given score: the last song's
// hits, misses, best combo and the mean and spread of its timing errors.
// The referee fills it just before the win or lose screen loads.
#pragma once

#include <cstdint>

struct Song_Report {
    int32_t hits = 0;          // taps that found a note
    int32_t misses = 0;
    int32_t best_combo = 0;
    int32_t timed_hits = 0;    // hits with a timing error
    float mean_ms = 0;         // negative = early on average
    float spread_ms = 0;       // standard deviation
};

Song_Report& last_song_report();
