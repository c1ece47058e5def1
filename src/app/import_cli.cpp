/*
 * Turns one community chart file into a song folder, or lists its charts, in a single pass from
 * arguments to files. The options are parsed first, then the chart file is read, one chart in it
 * is picked by name, and a chain of steps makes the versus song, checks its music and writes the
 * folder. A failure prints its message to `err` and ends the command with a nonzero status; the
 * report on `out` follows only once the folder is written.
 */
#include "app/import_cli.h"

#include <cmath>

#include <filesystem>
#include <system_error>
#include <vector>

#include "chart/import/song_folder.h"
#include "chart/import/text_util.h"
#include "cli/command_line.h"
#include "scenes/song_import.h"

namespace lb::import_cli {

namespace ci = chart_import;
namespace fs = std::filesystem;

namespace {

// Parsing writes straight into these fields, so an option that is not given keeps its default. An
// empty `out` counts as not given.
struct Args {
    std::string difficulty = "NORMAL", out;
    bool list = false, help = false;
};

// The entries refer to the fields of `a`, so `a` must outlive the returned table.
cli::Options table(Args& a) {
    return {
        {"--difficulty", "NAME", "EASY, NORMAL (default) or HARD, matched to the file's\nown difficulties where it has them, or a chart's own name\n(NAME#2: the second chart of that name; #3: the third chart)", cli::text(a.difficulty)},
        {"--out", "DIR", "the song folder to write (must not exist, or be empty)", cli::text(a.out)},
        {"--list", "", "list the file's four-lane charts and stop", cli::flag(a.list)},
        {"--help", "", "this text", cli::flag(a.help)},
    };
}

const char* side_name(ci::Side s) { return s == ci::Side::Opponent ? "opponent" : "player"; }

}  // namespace

std::string usage() {
    Args a;
    const std::string options = cli::help(table(a));
    // The chart file's line in the same column as the options' help.
    std::string file = "  FILE";
    // "EASY" is the first word of the first option's help, so its position is the help column. The
    // help must keep that word, and nowhere earlier: without it find returns npos and resize
    // throws std::length_error.
    file.resize(options.find("EASY"), ' ');
    return "lanebeat-import FILE [--difficulty NAME] --out DIR\n" + file +
           "a .sm, .ssc or 4-key .osu chart, its music beside it\n" + options;
}

int run(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
    Args a;
    // The chart file comes first; the options follow it.
    std::string file;
    int first = 1;
    // A first argument that starts with '-' is left to the option parser, so `--help` works
    // without a FILE. With `song.sm --list`, `first` becomes 2 and parsing starts at `--list`.
    if (argc > 1 && argv[1] && argv[1][0] != '-') file = argv[first++];
    std::string error;
    if (!cli::parse(table(a), argc, argv, first, error)) {
        std::fprintf(err, "lanebeat-import: %s\n", error.c_str());
        return 2;
    }
    if (a.help) {
        std::fputs(("Usage: " + usage()).c_str(), out);
        return 0;
    }
    // Tested after --help, which needs neither value. --list writes no folder and so goes without
    // --out.
    if (file.empty() || (a.out.empty() && !a.list)) {
        std::fprintf(err, "lanebeat-import: %s (see --help)\n", file.empty() ? "no chart file given" : "no --out DIR given");
        return 2;
    }

    // The chart's own folder, links resolved: the music must lie inside it.
    std::error_code ec;
    // canonical needs the file to exist, so a missing one sets `ec`; the test below then skips the
    // read and takes its message from `ec`, not from `error`.
    const fs::path real = fs::canonical(file, ec);
    ci::ChartFile chart_file;
    std::string text;
    if (ec || !read_folder_chart(real.parent_path(), real.filename().string(), file, chart_file, text, error)) {
        std::fprintf(err, "lanebeat-import: %s\n", ec ? (file + ": cannot be read (" + ec.message() + ")").c_str() : error.c_str());
        return 1;
    }
    if (a.list) {
        for (size_t i = 0; i < chart_file.charts.size(); ++i) {
            const auto& c = chart_file.charts[i];
            const std::string label = ci::chart_label(chart_file, i);
            if (c.error.empty())
                std::fprintf(out, "%-12s meter %-3d %5zu notes  line %d\n", label.c_str(), c.meter, c.notes.size(), c.line);
            else
                std::fprintf(out, "%-12s cannot be read: %s\n", label.c_str(), c.error.c_str());
        }
        return 0;
    }
    const int pick = ci::pick_chart(chart_file, a.difficulty);
    // Only past this test is `pick` fit for the size_t casts below: a negative value would become
    // a huge index.
    if (pick < 0) {
        std::fprintf(err, "lanebeat-import: %s: no chart \"%s\" (--list shows them)\n", file.c_str(), a.difficulty.c_str());
        return 1;
    }
    // The steps below depend on their order: each uses what the earlier ones filled in, and &&
    // stops at the first failure. The folder is written last, so a song whose music fails its
    // check never gets as far as --out.
    ci::VersusSong song;
    std::string music;
    std::vector<uint8_t> bytes;
    AudioInfo info;
    // The game's own checks of the music, with its words.
    const bool ok = ci::make_versus(chart_file, size_t(pick), song, error) &&
                    find_folder_music(real.parent_path(), song.music, file, music, error) &&
                    read_folder_music(real.parent_path(), music, music, bytes, error) &&
                    check_song_music(bytes, music, song.player, song.opponent, song.level_speed, float(song.lead_in), info,
                                     error) &&
                    ci::write_song_folder(song, ci::mended_utf8(fs::path(music).filename().string()), bytes, a.out, error);
    if (!ok) {
        std::fprintf(err, "lanebeat-import: %s\n", error.c_str());
        return 1;
    }

    const auto& c = chart_file.charts[size_t(pick)];
    std::fprintf(out, "%s - %s: chart %s (meter %d), %zu opponent and %zu player notes\n", song.title.c_str(),
                 song.artist.c_str(), ci::chart_label(chart_file, size_t(pick)).c_str(), c.meter,
                 song.opponent.notes.size(), song.player.notes.size());
    std::fprintf(out, "level speed %.0f (fastest tempo %.3g BPM), lead-in %.1f s, %zu phrases:\n",
                 double(song.level_speed), song.fastest_bpm, song.lead_in, song.phrases.size());
    // Bars are counted from 0 in the song and printed from 1. The 1e-6 absorbs rounding: 7.9999999
    // is floored to 8 and printed as bar 9, not 8.
    for (const auto& p : song.phrases)
        std::fprintf(out, "  %-8s %8.3f s - %8.3f s  from bar %4.0f, %d bars, %d notes\n", side_name(p.side), p.first,
                     p.last, std::floor(p.first_measure + 1e-6) + 1, p.bars, p.notes);
    // Every count, 0 or not (the songs folder's summary keeps only the others).
    auto counts = [](const std::vector<ci::ConversionCount>& list) {
        std::string line;
        for (const ci::ConversionCount& n : list) line += (line.empty() ? "" : ", ") + ci::count_text(n);
        return line;
    };
    std::fprintf(out, "ignored: %s; rolls as holds: %d\n", counts(ci::left_out_counts(c)).c_str(), c.rolls);
    std::fprintf(out, "changed: %s\n", counts(ci::changed_counts(song)).c_str());
    std::fprintf(out, "written: %s\n", a.out.c_str());
    return 0;
}

}  // namespace lb::import_cli
