/*
 * Writes the last song's report into two labels once, when the scene starts, skipping a label that
 * isn't set.
 */
#include "frontend/timing_summary.h"

#include <cmath>
#include <string>

#include "state/song_report.h"

void Timing_Summary::on_start() {
    const Song_Report& r = last_song_report();
    if (counts_text)
        counts_text->set_text("HITS " + std::to_string(r.hits) + "   MISSES " + std::to_string(r.misses) +
                              "   BEST COMBO " + std::to_string(r.best_combo));
    if (!timing_text) return;
    if (r.timed_hits == 0) {
        timing_text->set_text("No hits to time");
        return;
    }
    const long mean = std::lround(r.mean_ms);
    const long spread = std::lround(r.spread_ms);
    // The sign picks the word and the label shows the size, so -4 reads "4 ms early". Rounding
    // comes first: 0.4 counts as on time.
    std::string s = mean == 0 ? std::string("On time on average")
                              : std::to_string(std::labs(mean)) + (mean < 0 ? " ms early" : " ms late") + " on average";
    s += ", spread " + std::to_string(spread) + " ms";
    timing_text->set_text(s);
}
