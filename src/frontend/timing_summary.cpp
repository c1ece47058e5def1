/*
 * Formats the last song report into two lines for the result screens, once, when the component
 * starts. Either label may be missing, and negative accuracies in the report are treated as having
 * no value.
 */
#include "frontend/timing_summary.h"

#include <cmath>
#include <string>

#include "match/hit_timing.h"
#include "state/song_report.h"

// "97.25%", from hundredths of a percent.
std::string Timing_Summary::percent(int32_t hundredths) {
    // Negative input is shown as zero, which also keeps the remainder below from going negative.
    const int32_t h = hundredths < 0 ? 0 : hundredths;
    std::string s = std::to_string(h / 100);
    // Pads the fraction to two digits: 9705 gives 97 and 5, written "97.05%".
    s += h % 100 < 10 ? ".0" : ".";
    s += std::to_string(h % 100);
    s += '%';
    return s;
}

void Timing_Summary::on_start() {
    const Song_Report& r = last_song_report();
    if (counts_text) {
        std::string s;
        for (int32_t i = 0; i < lb::judge::kWords; ++i)
            s += std::string(lb::judge::kText[i]) + " " + std::to_string(r.words[size_t(i)]) + "   ";
        counts_text->set_text(s + "MISS " + std::to_string(r.misses));
    }
    if (!timing_text) return;
    std::string s = r.accuracy < 0 ? std::string("ACCURACY -") : "ACCURACY " + percent(r.accuracy);
    // A new best is just marked; otherwise the older best is quoted if there is one.
    if (r.new_best_accuracy) s += " (BEST)";
    else if (r.best_accuracy >= 0) s += " (best " + percent(r.best_accuracy) + ")";
    s += "   COMBO " + std::to_string(r.best_combo);
    if (r.timed_hits > 0) {
        const long mean = std::lround(r.mean_ms);
        // The mean is rounded before its sign is tested, so -0.4 ms reads "ON TIME" and -3.6 ms
        // reads "4 ms EARLY".
        s += mean == 0 ? std::string("   ON TIME") : "   " + std::to_string(std::labs(mean)) + (mean < 0 ? " ms EARLY" : " ms LATE");
    }
    timing_text->set_text(s);
}
