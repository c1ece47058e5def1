// The player's songs folder: community chart files turned into versus songs
// as the catalog loads. A broken folder costs its own row only.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <system_error>
#include <vector>

#include "chart/import/versus.h"
#include "engine/audio_file.h"
#include "engine/build_list.h"
#include "engine/content_files.h"
#include "scenes/catalog.h"

namespace lb {

namespace ci = chart_import;

namespace {

// Enough for any player's collection; the listing stays quick to build.
constexpr size_t kMaxImportedSongs = 200;
// .osu songs keep one file per difficulty.
constexpr size_t kMaxChartFiles = 16;
// Key length in the store stays modest whatever the folder is called.
constexpr size_t kKeyNameBytes = 40;
const std::string kDifficulty = "NORMAL";

uint64_t fnv1a(uint64_t h, std::string_view bytes) {
    for (unsigned char c : bytes) h = (h ^ c) * 0x100000001b3ull;
    return h;
}

std::string save_key(const std::string& folder, std::string_view chart) {
    const uint64_t h = fnv1a(fnv1a(fnv1a(0xcbf29ce484222325ull, folder), std::string_view("\0", 1)), chart);
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
    return "imported:" + folder.substr(0, kKeyNameBytes) + ":" + hex;
}

std::string lower_ext(const std::filesystem::path& p) {
    std::string e = p.extension().string();
    for (char& c : e) c = char(std::tolower(static_cast<unsigned char>(c)));
    return e;
}

struct Read {
    ci::ChartFile file;
    std::string bytes;
};

// The chart of one folder: its .ssc, else its .sm, else the .osu file
// (one per difficulty) whose difficulty fits best.
bool read_chart(const std::filesystem::path& dir, const std::string& folder, Read& out, std::string& error) {
    std::vector<std::string> ssc, sm, osu;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir / folder, ec)) {
        const std::string name = e.path().filename().string();
        if (!ci::is_chart_file_name(name)) continue;
        const std::string ext = lower_ext(e.path());
        (ext == ".ssc" ? ssc : ext == ".sm" ? sm : osu).push_back(name);
    }
    if (ec) {
        error = std::string(kImportedPrefix) + folder + ": cannot be listed (" + ec.message() + ")";
        return false;
    }
    for (auto* list : {&ssc, &sm, &osu}) std::sort(list->begin(), list->end());
    std::vector<std::string> candidates = !ssc.empty() ? std::vector{ssc.front()} : !sm.empty() ? std::vector{sm.front()} : osu;
    if (candidates.empty()) {
        error = std::string(kImportedPrefix) + folder + ": no .sm, .ssc or .osu chart in it";
        return false;
    }
    if (candidates.size() > kMaxChartFiles) candidates.resize(kMaxChartFiles);
    std::vector<Read> reads;
    for (const std::string& name : candidates) {
        const std::string rel = folder + "/" + name;
        ContentBytes c = read_content_file(dir, rel, ContentKind::Chart);
        if (!c) {
            error = std::string(kImportedPrefix) + c.error;
            return false;
        }
        Read r;
        r.bytes.assign(c.bytes.begin(), c.bytes.end());
        if (!ci::parse_chart_file(r.bytes, std::string(kImportedPrefix) + rel, r.file, error)) return false;
        reads.push_back(std::move(r));
    }
    // One chart per file for .osu: pick among the files' first charts.
    ci::ChartFile index;
    for (const Read& r : reads) index.charts.push_back(r.file.charts.front());
    const int pick = reads.size() == 1 ? ci::pick_chart(reads[0].file, kDifficulty) : ci::pick_chart(index, kDifficulty);
    const size_t which = reads.size() == 1 ? 0 : size_t(std::max(pick, 0));
    out = std::move(reads[which]);
    if (reads.size() > 1) {
        // The picked file's own chart is its first.
        const ci::Chart chosen = out.file.charts.front();
        out.file.charts = {chosen};
    } else if (pick > 0) {
        std::swap(out.file.charts[0], out.file.charts[size_t(pick)]);
    }
    return true;
}

// The music the chart names, or the one Ogg or WAV file beside it (the
// game decodes no MP3).
bool music_of(const std::filesystem::path& dir, const std::string& folder, const std::string& named,
              std::string& rel, std::string& error) {
    if (!named.empty()) {
        rel = folder + "/" + named;
        std::string why;
        if (!content_path_ok(rel, why)) {
            error = std::string(kImportedPrefix) + rel + ": " + why;
            return false;
        }
        return true;
    }
    std::error_code ec;
    std::vector<std::string> found;
    for (const auto& e : std::filesystem::directory_iterator(dir / folder, ec)) {
        const std::string ext = lower_ext(e.path());
        if (ext == ".ogg" || ext == ".wav") found.push_back(e.path().filename().string());
    }
    if (found.size() != 1) {
        error = std::string(kImportedPrefix) + folder + ": the chart names no music file, and " +
                (found.empty() ? "none" : "more than one") + " lies beside it";
        return false;
    }
    rel = folder + "/" + found.front();
    return true;
}

bool load_one(const std::filesystem::path& dir, const std::string& folder, SongDef& song, std::string& error) {
    Read read;
    if (!read_chart(dir, folder, read, error)) return false;
    ci::VersusSong versus;
    if (!ci::make_versus(read.file, 0, versus, error)) return false;
    std::string music;
    if (!music_of(dir, folder, versus.music, music, error)) return false;
    AudioInfo info;
    std::string why;
    if (!audio_file_info(dir, music, info, why)) {
        error = std::string(kImportedPrefix) + music + ": cannot be played (" + why + ")";
        return false;
    }
    // The clock stops at the music's end: a note spawning later never would.
    const double length = versus.lead_in + double(info.frames) / info.rate;
    const double travel = ci::kTravelDistance / (ci::kUnitsPerSpeed * versus.level_speed);
    for (const Music_Story* side : {&versus.player, &versus.opponent})
        if (double(side->notes.back().Delay) - travel > length) {
            error = std::string(kImportedPrefix) + music + ": the chart goes on after the music ends";
            return false;
        }
    song.title = versus.title;
    song.artist = versus.artist;
    song.level_speed = versus.level_speed;
    song.bpm = versus.bpm;
    song.lead_in = float(versus.lead_in);
    song.music = std::string(kImportedPrefix) + music;
    song.player = std::make_shared<Music_Story>(std::move(versus.player));
    song.opponent = std::make_shared<Music_Story>(std::move(versus.opponent));
    song.save_key = save_key(folder, read.bytes);
    return true;
}

}  // namespace

void add_imported_songs(Catalog& catalog, const std::filesystem::path& dir, const ContentErrorSink& on_error) {
    catalog.builtin_songs = catalog.songs.size();
    std::error_code ec;
    if (dir.empty() || !std::filesystem::is_directory(dir, ec)) return;
    std::vector<std::string> folders;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec))
        if (e.is_directory(ec)) folders.push_back(e.path().filename().string());
    std::sort(folders.begin(), folders.end());
    if (folders.size() > kMaxImportedSongs) {
        if (on_error)
            on_error(dir.generic_string() + ": " + std::to_string(folders.size()) + " song folders; the first " +
                     std::to_string(kMaxImportedSongs) + " are listed");
        folders.resize(kMaxImportedSongs);
    }
    for (const std::string& folder : folders) {
        SongDef song;
        song.id = std::string(kImportedPrefix) + folder;
        song.title = folder;
        song.imported = true;
        std::string error;
        if (!load_one(dir, folder, song, error)) {
            if (on_error) on_error(error);
            song = SongDef{};
            song.id = std::string(kImportedPrefix) + folder;
            song.title = folder;
            song.imported = true;
            song.problem = error;
        }
        catalog.songs.push_back(std::move(song));
    }
}

}  // namespace lb
