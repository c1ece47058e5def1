// The player's songs folder: community chart files turned into versus songs
// as the catalog loads. A broken folder costs its own row only.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "chart/import/text_util.h"
#include "chart/import/versus.h"
#include "engine/audio_file.h"
#include "engine/audio_probe.h"
#include "engine/build_list.h"
#include "engine/content_files.h"
#include "scenes/catalog.h"
#include "scenes/song_import.h"

namespace lb {

namespace ci = chart_import;

namespace {

// .osu songs keep one file per difficulty.
constexpr size_t kMaxChartFiles = 16;
// The chart offer_for picks for this name is the one load_one loads, and its save key carries no
// chart number.
const std::string kDifficulty = "NORMAL";

// Takes the running hash as `h`, so chained calls give the same result as hashing the pieces
// joined together. The bytes must be unsigned: a negative char would be sign-extended and flip the
// upper bits. The product wraps at 64 bits, as the hash expects.
uint64_t fnv1a(uint64_t h, std::string_view bytes) {
    for (unsigned char c : bytes) h = (h ^ c) * 0x100000001b3ull;
    return h;
}

// The whole folder name is hashed although only its first bytes are shown, so long names that
// start alike still get different keys. The zero byte between name and chart keeps "ab" + "c"
// apart from "a" + "bc"; its length is given because a plain "\0" literal would make an empty
// view. Any change to this recipe orphans the scores already saved.
std::string save_key(const std::string& folder, std::string_view chart) {
    const uint64_t h = fnv1a(fnv1a(fnv1a(0xcbf29ce484222325ull, folder), std::string_view("\0", 1)), chart);
    // 16 hex digits, padded with zeros, and the terminator.
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
    return "imported:" + folder.substr(0, kImportedKeyNameBytes) + ":" + hex;
}

// The result keeps its dot: "Song.SM" gives ".sm". The cast is needed because tolower is undefined
// for negative values.
std::string lower_ext(const std::filesystem::path& p) {
    std::string e = p.extension().string();
    for (char& c : e) c = char(std::tolower(static_cast<unsigned char>(c)));
    return e;
}

// A chart file both parsed and raw; the raw bytes feed the save key and the scan's first_text.
struct Read {
    ci::ChartFile file;
    std::string name;    // the chart file's name in its folder
    std::string bytes;
};

// The charts of one folder: its .ssc, else its .sm, else every .osu file
// (one difficulty each). Empty with no error when it holds no chart file.
bool read_charts(const std::filesystem::path& dir, const std::string& folder, std::vector<Read>& out,
                 std::string& error) {
    std::vector<std::string> ssc, sm, osu;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir / folder, ec)) {
        const std::string name = e.path().filename().string();
        if (!ci::is_chart_file_name(name)) continue;
        const std::string ext = lower_ext(e.path());
        (ext == ".ssc" ? ssc : ext == ".sm" ? sm : osu).push_back(name);
    }
    // A folder that cannot be opened gives an empty iteration, not an exception, so the failure
    // shows only here.
    if (ec) {
        error = std::string(kImportedPrefix) + folder + ": cannot be listed (" + ec.message() + ")";
        return false;
    }
    // Directory order is unspecified. Sorting makes the chosen file and the chart numbers the same
    // on each read, which load_imported_song relies on when it reads the folder again with an
    // index from imported_charts.
    for (auto* list : {&ssc, &sm, &osu}) std::sort(list->begin(), list->end());
    // With b.ssc, a.ssc and c.osu in the folder, only a.ssc is read.
    std::vector<std::string> candidates = !ssc.empty() ? std::vector{ssc.front()} : !sm.empty() ? std::vector{sm.front()} : osu;
    if (candidates.size() > kMaxChartFiles) candidates.resize(kMaxChartFiles);
    out.clear();
    std::string first_error;
    for (const std::string& name : candidates) {
        Read r;
        r.name = name;
        if (!read_folder_chart(dir / folder, name, std::string(kImportedPrefix) + folder + "/" + name, r.file, r.bytes,
                               error)) {
            if (candidates.size() == 1) return false;
            // One .osu file of several that cannot be read (a map for other
            // keys, say) costs its own chart only.
            if (first_error.empty()) first_error = error;
            ci::Chart broken;
            broken.difficulty = ci::mended_utf8(std::filesystem::path(name).stem().string());
            broken.error = error;
            r.file.charts = {broken};
        }
        out.push_back(std::move(r));
    }
    // The folder fails only when no file gave a usable first chart. The test on first_error also
    // keeps an empty `out` from counting as all broken, since all_of is true for an empty range;
    // that case returns true with no charts.
    if (!first_error.empty() &&
        std::all_of(out.begin(), out.end(), [](const Read& r) { return !r.file.charts.front().error.empty(); })) {
        // `error` may hold a later file's message by now, so the first one is put back.
        error = first_error;
        return false;
    }
    return true;
}

// Every chart the folder offers, in the file's order: an .osu folder's
// files each give one.
std::vector<ImportedChart> offers_of(const std::vector<Read>& reads) {
    // How offers are numbered: a single file offers each of its charts, several files offer their
    // first chart each. One .ssc with three charts gives charts 0 to 2 of file 0; three .osu files
    // give chart 0 of files 0 to 2. offer_for and load_chart_song follow the same rule and must
    // change together with this one.
    std::vector<ImportedChart> out;
    ci::ChartFile index;   // the offers' charts side by side, to tell their names apart
    for (size_t f = 0; f < reads.size(); ++f)
        for (size_t c = 0; c < (reads.size() == 1 ? reads[f].file.charts.size() : 1); ++c) {
            out.push_back({reads[f].name, c, "", reads[f].file.charts[c].difficulty, reads[f].file.charts[c].meter,
                           reads[f].file.charts[c].error});
            index.charts.push_back(reads[f].file.charts[c]);
        }
    // A second pass, because a label depends on the other charts' names and needs the full index.
    for (size_t i = 0; i < out.size(); ++i) out[i].label = ci::chart_label(index, i);
    return out;
}

// The result counts in the numbering of offers_of, so it can be compared with an offer or passed
// on as one.
int offer_for(const std::vector<Read>& reads, const std::string& difficulty) {
    ci::ChartFile index;
    for (const Read& r : reads)
        for (size_t c = 0; c < (reads.size() == 1 ? r.file.charts.size() : 1); ++c) index.charts.push_back(r.file.charts[c]);
    return ci::pick_chart(index, difficulty);
}

// A folder's music as the scan measures it: from the file's ends, once
// for all its charts.
struct Measured {
    // A failed measurement is kept too, with its reason, so a broken music file is probed once and
    // not again for each chart.
    bool ok = false;
    AudioInfo info;
    std::string why;
};
using MusicMeasures = std::map<std::string, Measured>;

// Converts one offer, finds its music and checks that the music covers the charts. `song` is
// written only after every check has passed, so a failure leaves it as it was. With `measures` the
// music is probed and the result shared between charts; without, the whole file is read and
// checked.
bool load_chart_song(const std::filesystem::path& dir, const std::string& folder, const std::vector<Read>& reads,
                     size_t offer, SongDef& song, std::string& error, MusicMeasures* measures = nullptr) {
    size_t file = 0, chart = offer;
    if (reads.size() > 1) file = offer, chart = 0;
    // Offers count from 0 but the message counts from 1: offer 4 of a three-chart file reports "no
    // chart number 5".
    if (file >= reads.size() || chart >= reads[file].file.charts.size()) {
        error = std::string(kImportedPrefix) + folder + ": no chart number " + std::to_string(offer + 1);
        return false;
    }
    const Read& read = reads[file];
    ci::VersusSong versus;
    if (!ci::make_versus(read.file, chart, versus, error)) return false;
    const std::string shown = std::string(kImportedPrefix) + folder;
    std::string music;
    if (!find_folder_music(dir / folder, versus.music, shown + "/" + read.name, music, error)) return false;
    if (measures) {
        auto at = measures->find(music);
        if (at == measures->end()) {
            Measured m;
            m.ok = probe_audio_file(dir / folder, music, m.info, m.why);
            at = measures->emplace(music, std::move(m)).first;
        }
        if (!at->second.ok) {
            error = shown + "/" + music + ": cannot be played (" + at->second.why + ")";
            return false;
        }
        if (!music_covers_song(at->second.info, shown + "/" + music, versus.player, versus.opponent,
                               versus.level_speed, float(versus.lead_in), error))
            return false;
    } else {
        std::vector<uint8_t> bytes;
        AudioInfo info;
        if (!read_folder_music(dir / folder, music, shown + "/" + music, bytes, error) ||
            !check_song_music(bytes, shown + "/" + music, versus.player, versus.opponent, versus.level_speed,
                              float(versus.lead_in), info, error))
            return false;
    }
    song.title = versus.title;
    song.artist = versus.artist;
    song.level_speed = versus.level_speed;
    song.bpm = versus.bpm;
    song.lead_in = float(versus.lead_in);
    song.music = shown + "/" + music;
    // Must come before the two moves below, which empty the charts in `versus` that it is given.
    song.changes = ci::conversion_summary(read.file.charts[chart], versus);
    song.player = std::make_shared<Music_Story>(std::move(versus.player));
    song.opponent = std::make_shared<Music_Story>(std::move(versus.opponent));
    // Each chart saves apart: an .osu file is one chart already; the other
    // charts of a file add their place to the key (the one NORMAL plays
    // keeps the key it always had).
    const bool own_key = reads.size() > 1 || int(offer) == offer_for(reads, kDifficulty);
    // The chart at index 2 of a file hashes the file's bytes followed by "\n#3".
    song.save_key = save_key(folder, own_key ? read.bytes : read.bytes + "\n#" + std::to_string(chart + 1));
    return true;
}

// A folder in the game's own form, as lanebeat-import writes it.
bool load_own_song(const std::filesystem::path& dir, const std::string& folder, SongDef& song, std::string& error) {
    // This reader's paths start at the songs folder, so messages and the music path get
    // kImportedPrefix added afterwards.
    const ContentReader read = content_folder_reader(dir);
    std::vector<std::string> lines;
    std::optional<SongDef> loaded = load_song_folder(read, folder, folder, 3, [&](std::string_view l) { lines.emplace_back(l); });
    auto prefixed = [](const std::string& l) { return std::string(kImportedPrefix) + l; };
    if (!loaded) {
        error = lines.empty() ? prefixed(folder + "/song.json: cannot be read") : prefixed(lines.front());
        return false;
    }
    // The same check as a chart folder's: the music must last the chart.
    const std::string music = loaded->music;
    AudioInfo info;
    std::string why;
    if (!audio_file_info(dir, music, info, why)) {
        error = prefixed(music) + ": cannot be played (" + why + ")";
        return false;
    }
    if (!music_covers_song(info, prefixed(music), *loaded->player, *loaded->opponent, loaded->level_speed,
                           loaded->lead_in, error))
        return false;
    // song.json is read again for its raw bytes: in this form they are what the key hashes, in
    // place of a chart file.
    const ContentBytes desc = read(folder + "/song.json", ContentKind::Description);
    // The caller's id is kept across the move, which would replace it with the bare folder name
    // given to load_song_folder.
    const std::string id = song.id;
    song = std::move(*loaded);
    song.id = id;
    song.imported = true;
    song.music = prefixed(music);
    song.save_key = save_key(folder, std::string(desc.bytes.begin(), desc.bytes.end()));
    return true;
}

// Chart files win over a song.json in the same folder. A negative pick falls back to the first
// offer.
bool load_one(const std::filesystem::path& dir, const std::string& folder, SongDef& song, std::string& error) {
    std::vector<Read> reads;
    if (!read_charts(dir, folder, reads, error)) return false;
    if (!reads.empty()) return load_chart_song(dir, folder, reads, size_t(std::max(0, offer_for(reads, kDifficulty))), song, error);
    std::error_code ec;
    if (std::filesystem::exists(dir / folder / "song.json", ec)) return load_own_song(dir, folder, song, error);
    error = std::string(kImportedPrefix) + folder + ": no .sm, .ssc or .osu chart in it, nor a song.json";
    return false;
}

}  // namespace

// An empty result with `error` untouched means the folder holds no chart file, as with a song in
// the game's own form.
std::vector<ImportedChart> imported_charts(const std::filesystem::path& dir, const std::string& folder, std::string& error) {
    std::vector<Read> reads;
    if (!read_charts(dir, folder, reads, error)) return {};
    return offers_of(reads);
}

bool scan_imported_folder(const std::filesystem::path& dir, const std::string& folder, ImportedFolder& out,
                          std::string& error) {
    out = ImportedFolder{};
    std::vector<Read> reads;
    if (!read_charts(dir, folder, reads, error)) return false;
    if (reads.empty()) {
        std::error_code ec;
        // Neither a chart nor a song.json: not a song folder, so it succeeds with nothing to list.
        if (!std::filesystem::exists(dir / folder / "song.json", ec)) return true;
        out.songs.resize(1);
        out.errors.resize(1);
        out.songs[0].id = std::string(kImportedPrefix) + folder;
        // A song that fails is blanked, id included, and its reason stays at the same index in
        // `errors`.
        if (!load_own_song(dir, folder, out.songs[0], out.errors[0])) out.songs[0] = SongDef{};
        return true;
    }
    out.offers = offers_of(reads);
    out.first_text = reads.front().bytes;
    // Lives for this one folder, since its entries are keyed by the music's name alone.
    MusicMeasures measures;
    out.songs.resize(out.offers.size());
    out.errors.resize(out.offers.size());
    for (size_t i = 0; i < out.offers.size(); ++i) {
        // The chart could not be read, so its own problem becomes the error and no conversion is
        // tried.
        if (!out.offers[i].problem.empty()) {
            out.errors[i] = out.offers[i].problem;
            continue;
        }
        SongDef& song = out.songs[i];
        song.id = std::string(kImportedPrefix) + folder;
        if (!load_chart_song(dir, folder, reads, i, song, out.errors[i], &measures)) song = SongDef{};
    }
    return true;
}

// Reads the folder afresh and passes no measures, so the music is checked whole here, unlike in
// the scan.
bool load_imported_song(const std::filesystem::path& dir, const std::string& folder, size_t chart, SongDef& song,
                        std::string& error) {
    std::vector<Read> reads;
    if (!read_charts(dir, folder, reads, error)) return false;
    if (!reads.empty()) return load_chart_song(dir, folder, reads, chart, song, error);
    if (chart == 0) return load_own_song(dir, folder, song, error);
    error = std::string(kImportedPrefix) + folder + ": a song of the game's own has one chart";
    return false;
}

void add_imported_songs(Catalog& catalog, const std::filesystem::path& dir, const ContentErrorSink& on_error) {
    // Set before the early return, so the count is right without a songs folder too. The catalog
    // must hold only its built-in songs at this point.
    catalog.builtin_songs = catalog.songs.size();
    std::error_code ec;
    if (dir.empty() || !std::filesystem::is_directory(dir, ec)) return;
    std::vector<std::string> folders;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec))
        if (e.is_directory(ec)) folders.push_back(e.path().filename().string());
    std::sort(folders.begin(), folders.end());
    for (const std::string& folder : folders) {
        SongDef song;
        song.id = std::string(kImportedPrefix) + folder;
        song.title = folder;
        song.imported = true;
        std::string error;
        if (!load_one(dir, folder, song, error)) {
            if (on_error) on_error(error);
            // Starts again from a blank song, so that nothing half-loaded remains and available()
            // is false; the row keeps its id, the folder's name as title and the reason.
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
