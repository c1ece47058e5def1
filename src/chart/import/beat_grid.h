// Exact beat positions and the map from beats to seconds, shared by the
// .sm and .ssc readers.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "chart/import/chart_file.h"

namespace lb::chart_import {

// A beat as an exact fraction (den > 0, always reduced). Rows of a measure
// and the decimals of a timing tag both land here without rounding.
struct Beat {
    int64_t num = 0;
    int64_t den = 1;
    static Beat of(int64_t num, int64_t den);
    long double value() const { return static_cast<long double>(num) / static_cast<long double>(den); }
};

int compare(Beat a, Beat b);
inline bool operator<(Beat a, Beat b) { return compare(a, b) < 0; }
inline bool operator<=(Beat a, Beat b) { return compare(a, b) <= 0; }
inline bool operator==(Beat a, Beat b) { return compare(a, b) == 0; }
// to - from, in beats, computed exactly and rounded once.
long double beats_between(Beat from, Beat to);
// a + b exactly; false when it does not fit.
bool add(Beat a, Beat b, Beat& out);

// Parses a decimal such as "-12.375" exactly (up to 9 decimals kept; more
// are dropped). False for anything else or a magnitude beyond 1e9.
bool parse_decimal(std::string_view text, Beat& out);

struct BeatGrid {
    struct TempoAt { Beat beat; long double bpm; };
    struct PauseAt { Beat beat; long double seconds; };
    struct Span { Beat from, to; };          // [from, to)

    long double offset = 0;                  // beat 0 plays at -offset seconds
    std::vector<TempoAt> tempos;             // at least one; sorted by build()
    std::vector<PauseAt> stops;              // after the notes of their beat
    std::vector<PauseAt> delays;             // before the notes of their beat
    std::vector<Span> warps;                 // jumped over in no time; notes on [from, to) are not played
    std::vector<Span> fakes;                 // notes inside are not played
    // Where time runs backwards (a negative tempo or stop): made by build(),
    // played as a jump from `from` (its notes play) to `to`, the first beat
    // whose time was not passed already; notes strictly between are not played.
    std::vector<Span> jumps;

    // Sorts and precomputes; call once after filling the lists.
    void build();
    // Seconds of music at which a note on `b` is played.
    double seconds_at(Beat b) const;
    // Inside a warp or a fake section (a note there is not played).
    bool skipped(Beat b) const;
    // The tempo as stretches of seconds, for the converter.
    std::vector<Tempo> tempo_in_seconds() const;

private:
    struct Piece { Beat from; long double flow; long double rate; };  // seconds per beat from `from`
    std::vector<Piece> pieces_;
    long double flow_at_zero_ = 0;
    std::vector<long double> stop_sums_, delay_sums_;
    long double flow(Beat b) const;
    void find_jumps();
};

}  // namespace lb::chart_import
