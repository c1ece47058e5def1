/*
 * Holds the one practice run of the app and sums the reports of its passes. start() clears the sum
 * for a new run, and add() folds in one pass at a time through combined().
 */
#include "state/practice_session.h"

#include <algorithm>
#include <cmath>

Practice_Session& practice_session() {
    static Practice_Session s;
    return s;
}

void Practice_Session::start(int32_t song_index) {
    // A bar number only fits the song it was chosen for.
    if (song_index != song) options.start_bar = 0;   // the rate, length and loop stay as the player left them
    song = song_index;
    passes = 0;
    total = Song_Report{};
}

void Practice_Session::add(const Song_Report& pass) {
    total = combined(total, pass);
    ++passes;
}

Song_Report combined(const Song_Report& a, const Song_Report& b) {
    Song_Report r;
    r.hits = a.hits + b.hits;
    r.misses = a.misses + b.misses;
    r.best_combo = std::max(a.best_combo, b.best_combo);
    r.timed_hits = a.timed_hits + b.timed_hits;
    for (size_t i = 0; i < r.words.size(); ++i) r.words[i] = a.words[i] + b.words[i];
    // Leaves mean and spread at 0 and avoids dividing by zero.
    if (r.timed_hits == 0) return r;
    const double na = a.timed_hits, nb = b.timed_hits, n = r.timed_hits;
    const double mean = (na * a.mean_ms + nb * b.mean_ms) / n;
    // Spreads cannot be added, so each side is turned back into its sum of squares, n * (spread² +
    // mean²). Two hits at mean 10 and two at -10, both with spread 0, give 400 / 4 - 0 = 100, a
    // spread of 10.
    const double squares = na * (double(a.spread_ms) * a.spread_ms + double(a.mean_ms) * a.mean_ms) +
                           nb * (double(b.spread_ms) * b.spread_ms + double(b.mean_ms) * b.mean_ms);
    const double var = squares / n - mean * mean;
    r.mean_ms = float(mean);
    // Rounding can leave var just below 0, where sqrt would give NaN.
    r.spread_ms = r.timed_hits > 1 && var > 0 ? float(std::sqrt(var)) : 0.0f;
    return r;
}
