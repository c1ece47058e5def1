// lanebeat-import: a community chart file (.sm, .ssc, 4-key .osu) into the
// game's own song folder, to inspect, edit or ship like a built-in song.
#include <cstdio>
#include <cstring>
#include <string>

#include "chart/import/song_folder.h"

namespace ci = lb::chart_import;

namespace {

constexpr const char* kUsage =
    "usage: lanebeat-import FILE [--difficulty NAME] --out DIR\n"
    "  FILE               a .sm, .ssc or 4-key .osu chart; its music lies beside it\n"
    "  --difficulty NAME  EASY, NORMAL (default) or HARD, or a chart's own name\n"
    "  --out DIR          the song folder to write (must not exist, or be empty)\n"
    "  --list             only list the file's charts\n";

const char* side_name(ci::Side s) { return s == ci::Side::Opponent ? "opponent" : "player"; }

}  // namespace

int main(int argc, char** argv) {
    std::string file, difficulty = "NORMAL", out;
    bool list = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if ((a == "--difficulty" || a == "--out") && i + 1 < argc) {
            (a == "--out" ? out : difficulty) = argv[++i];
        } else if (a == "--list") {
            list = true;
        } else if (!a.empty() && a[0] != '-' && file.empty()) {
            file = a;
        } else {
            std::fprintf(stderr, "lanebeat-import: unexpected argument \"%s\"\n%s", a.c_str(), kUsage);
            return 2;
        }
    }
    if (file.empty() || (out.empty() && !list)) {
        std::fprintf(stderr, "lanebeat-import: %s\n%s", file.empty() ? "no chart file given" : "no --out DIR given",
                     kUsage);
        return 2;
    }

    ci::ChartFile chart_file;
    std::string error;
    if (!ci::read_chart_file(file, chart_file, error)) {
        std::fprintf(stderr, "lanebeat-import: %s\n", error.c_str());
        return 1;
    }
    if (list) {
        for (const auto& c : chart_file.charts)
            std::printf("%-12s meter %-3d %5zu notes  line %d\n", c.difficulty.c_str(), c.meter, c.notes.size(), c.line);
        return 0;
    }
    const int pick = ci::pick_chart(chart_file, difficulty);
    if (pick < 0) {
        std::fprintf(stderr, "lanebeat-import: %s: no chart \"%s\" (try --list)\n", file.c_str(), difficulty.c_str());
        return 1;
    }
    ci::VersusSong song;
    if (!ci::make_versus(chart_file, size_t(pick), song, error)) {
        std::fprintf(stderr, "lanebeat-import: %s\n", error.c_str());
        return 1;
    }
    const auto music = ci::music_beside(file, song, error);
    if (music.empty() || !ci::write_song_folder(song, music, out, error)) {
        std::fprintf(stderr, "lanebeat-import: %s\n", error.c_str());
        return 1;
    }

    const auto& c = chart_file.charts[size_t(pick)];
    std::printf("%s - %s: chart %s (meter %d), %zu opponent and %zu player notes\n", song.title.c_str(),
                song.artist.c_str(), c.difficulty.c_str(), c.meter, song.opponent.notes.size(),
                song.player.notes.size());
    std::printf("level speed %.0f (fastest tempo %.3g BPM), %zu phrases:\n", double(song.level_speed),
                song.fastest_bpm, song.phrases.size());
    for (const auto& p : song.phrases)
        std::printf("  %-8s %8.3f s - %8.3f s  from measure %7.2f, %d bars, %d notes\n", side_name(p.side), p.first,
                    p.last, p.first_measure + 1, p.bars, p.notes);
    std::printf("ignored: %d mines, %d lifts, %d fakes, %d broken holds, %d other objects; rolls as holds: %d\n",
                c.mines, c.lifts, c.fakes, c.dangling, c.other_objects, c.rolls);
    std::printf("changed: %d early notes dropped, %d notes of big rows dropped, %d holds as taps, %d holds shortened\n",
                song.early_dropped, song.row_trimmed, song.holds_as_taps, song.holds_shortened);
    std::printf("written: %s\n", out.c_str());
    return 0;
}
