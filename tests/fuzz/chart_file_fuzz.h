// Shared by the community chart fuzzers (.sm, .ssc, .osu): a file's bytes
// through its reader and, when it reads, every chart through the versus
// conversion. Either one error line naming the file and a line, or charts
// the game can play: sorted finite times, lanes 1-4, no negative holds.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "chart/import/versus.h"
#include "fuzz_support.h"

namespace lbfuzz {

// Runs in two stages: parse_chart_file fills a ChartFile, then make_versus turns each of its
// charts into a player story and an opponent story. A refusal at either stage is a valid outcome
// as long as its error line starts with the given name; any other broken promise aborts the
// process through LBFUZZ_CHECK.
inline void check_chart_file(const uint8_t* data, size_t size, const std::string& name) {
    namespace ci = lb::chart_import;
    // The view carries its own length, since fuzzer input need not end in a zero byte and may hold
    // zeros in the middle.
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    ci::ChartFile file;
    std::string error;
    if (!ci::parse_chart_file(text, name, file, error)) {
        LBFUZZ_CHECK(starts_with(error, name + ": line "), error);
        LBFUZZ_CHECK(file.charts.empty(), "a failed read keeps no charts");
        return;
    }
    // Checked before the loop because make_versus reuses this string, and a refused chart leaves
    // its text there.
    LBFUZZ_CHECK(error.empty(), error);
    LBFUZZ_CHECK(!file.charts.empty() && file.charts.size() <= ci::kMaxCharts, std::to_string(file.charts.size()));
    LBFUZZ_CHECK(!file.tempo.empty(), "a read file has a tempo");
    for (size_t c = 0; c < file.charts.size(); ++c) {
        const ci::Chart& chart = file.charts[c];
        LBFUZZ_CHECK(chart.notes.size() <= ci::kMaxNotesPerChart, std::to_string(chart.notes.size()));
        // A chart that cannot be read says where, and holds nothing.
        LBFUZZ_CHECK(chart.error.empty() || (chart.notes.empty() && starts_with(chart.error, name + ": line ")),
                     chart.error);
        for (size_t i = 0; i < chart.notes.size(); ++i) {
            const ci::Note& n = chart.notes[i];
            LBFUZZ_CHECK(n.lane >= 0 && n.lane < 4, std::to_string(n.lane));
            LBFUZZ_CHECK(std::isfinite(n.time) && std::isfinite(n.end) && n.end >= n.time, "finite note times");
            LBFUZZ_CHECK(std::isfinite(n.measure) && std::isfinite(n.end_measure), "finite measures");
            // Equal times pass, so notes struck together are allowed.
            LBFUZZ_CHECK(i == 0 || chart.notes[i - 1].time <= n.time, "notes in time order");
        }
        // A chart with its own error is still handed to the conversion. A refusal here needs only
        // the name prefix, not a line number, and the remaining charts are still tried.
        ci::VersusSong song;
        if (!ci::make_versus(file, c, song, error)) {
            LBFUZZ_CHECK(starts_with(error, name + ": "), error);
            continue;
        }
        LBFUZZ_CHECK(song.phrases.size() >= 2, "a versus song has turns");
        LBFUZZ_CHECK(song.lead_in >= 0 && song.lead_in <= ci::kMaxLeadIn, std::to_string(song.lead_in));
        LBFUZZ_CHECK(!song.player.notes.empty() && !song.opponent.notes.empty(), "both sides sing");
        LBFUZZ_CHECK(song.level_speed >= ci::kMinSpeed && song.level_speed <= ci::kMaxSpeed,
                     std::to_string(song.level_speed));
        const float travel = float(ci::kTravelDistance / (ci::kUnitsPerSpeed * song.level_speed));
        // No arrow touches the one before it in its lane.
        for (const Music_Story* side : {&song.player, &song.opponent}) {
            // One slot per lane, fresh for each side. With lanes 1, 2, 1 the third note is
            // measured against the first, not the second.
            const Music_Story::Note* before[4] = {};
            for (const auto& n : side->notes) {
                if (const auto* b = before[n.Arrow_Index - 1]) {
                    const double dt = double(n.Delay) - double(b->Delay);
                    // The player's room depends on how long the earlier note is held; the
                    // opponent's notes have no holds, so a plain minimum gap is enough. The small
                    // tolerances absorb rounding.
                    const bool clear = side == &song.player ? ci::lane_room(b->Hold_Long, dt, song.level_speed) >= -1e-3
                                                            : dt >= ci::kRivalGap - 1e-6;
                    LBFUZZ_CHECK(clear, std::to_string(n.Delay));
                }
                before[n.Arrow_Index - 1] = &n;
            }
        }
        for (const Music_Story* side : {&song.player, &song.opponent}) {
            for (size_t i = 0; i < side->notes.size(); ++i) {
                const auto& n = side->notes[i];
                LBFUZZ_CHECK(n.Arrow_Index >= 1 && n.Arrow_Index <= 4, std::to_string(n.Arrow_Index));
                // The factor leaves 0.1% for rounding: with a travel of 2, a Delay of 1.998 is
                // about the earliest accepted.
                LBFUZZ_CHECK(std::isfinite(n.Delay) && n.Delay >= travel * 0.999f, std::to_string(n.Delay));
                LBFUZZ_CHECK(n.Hold_Long >= 0, std::to_string(n.Hold_Long));
                LBFUZZ_CHECK(i == 0 || side->notes[i - 1].Delay <= n.Delay, "spawn order");
                LBFUZZ_CHECK(side == &song.player || n.Hold_Long == 0, "the opponent taps");
            }
        }
    }
}

}  // namespace lbfuzz
