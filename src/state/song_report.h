// What the result screens show beside the given score: the last song's
// hits, misses, best combo, the mean and spread of its timing errors, the
// judgement words and the accuracy. The referee fills it just before the
// win or lose screen loads.
#pragma once

#include <array>
#include <cstdint>

struct Song_Report {
    int32_t hits = 0;          // taps that found a note
    int32_t misses = 0;
    int32_t best_combo = 0;
    int32_t timed_hits = 0;    // hits with a timing error
    float mean_ms = 0;         // negative = early on average
    float spread_ms = 0;       // standard deviation
    std::array<int32_t, 4> words{};   // PERFECT, GREAT, GOOD, OK
    int32_t accuracy = -1;     // hundredths of a percent; -1 nothing judged
    int32_t best_accuracy = -1;   // the song's best before this one; -1 none
    bool new_best_accuracy = false;
};

Song_Report& last_song_report();
