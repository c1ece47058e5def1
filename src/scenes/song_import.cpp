/*
 * Turns a song folder on disk into a parsed chart and the bytes of its music, or into a message
 * saying why that failed. The chart is read first, since it supplies the music name that
 * find_folder_music looks for; the path found then goes to read_folder_music, and the bytes are
 * checked against the chart's notes. The functions share no state: results leave through reference
 * parameters, and a false answer comes with the reason in error.
 */
#include "scenes/song_import.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <system_error>
#include <vector>

#include "chart/note_flight.h"
#include "engine/content_files.h"

namespace lb {

namespace fs = std::filesystem;

namespace {

// tolower is undefined for the negative values a plain char can hold, so each byte goes through
// unsigned char.
std::string lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool is_sound_name(const std::string& name) {
    const std::string ext = lower(fs::path(name).extension().string());
    return ext == ".ogg" || ext == ".wav" || ext == ".mp3";
}

std::string seconds(double s) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f s", s);
    return buf;
}

// Whether `name` under `folder` stays inside it once its links are followed.
bool stays_inside(const fs::path& folder, const std::string& name) {
    // Both paths are resolved, then compared as text. The character after the base must be a
    // slash: with the base /songs/ab, the file /songs/abc/x.ogg is outside although the strings
    // begin alike.
    std::error_code ec;
    const fs::path base = fs::canonical(folder, ec);
    if (ec) return false;
    const fs::path real = fs::canonical(folder / name, ec);
    if (ec) return true;   // not there: nothing to lead anywhere
    const std::string b = base.generic_string(), r = real.generic_string();
    return r.size() > b.size() && r.compare(0, b.size(), b) == 0 && r[b.size()] == '/';
}

}  // namespace

bool read_folder_chart(const fs::path& folder, const std::string& file, const std::string& shown,
                       chart_import::ChartFile& out, std::string& bytes, std::string& error) {
    out = chart_import::ChartFile{};
    // The reader opens without blocking and refuses what is not a regular
    // file (a FIFO, a device), a link out of the folder and anything too large.
    ContentBytes c = read_content_file(folder, file, ContentKind::Chart);
    if (!c) {
        // Cuts the first file.size() + 2 characters of the reader's message so that shown can
        // stand there instead. The min is needed because substr throws when its start lies past
        // the end.
        const std::string why = c.error.substr(std::min(c.error.size(), file.size() + 2));
        error = shown + ": " + (c.missing ? "cannot be read (file not found)" : why);
        return false;
    }
    bytes.assign(c.bytes.begin(), c.bytes.end());
    return chart_import::parse_chart_file(bytes, shown, out, error);
}

bool find_folder_music(const fs::path& folder, const std::string& named, const std::string& shown,
                       std::string& rel, std::string& error) {
    rel.clear();
    std::vector<std::string> sounds, names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) {
        const std::string name = e.path().filename().string();
        names.push_back(name);
        if (is_sound_name(name)) sounds.push_back(name);
    }
    std::sort(sounds.begin(), sounds.end());
    if (!named.empty()) {
        const fs::path p(named);
        // Judged on the text alone, before the disk is asked: /x.ogg is refused, and so is
        // a/../x.ogg, since one .. part anywhere is enough.
        bool outside = p.is_absolute() || p.has_root_name() || p.has_root_directory();
        for (const auto& part : p) outside = outside || part == "..";
        if (outside || !stays_inside(folder, named)) {
            error = shown + ": the music \"" + named + "\" the chart names lies outside its folder";
            return false;
        }
        if (fs::exists(folder / named, ec)) {
            rel = named;
            return true;
        }
        // Packs move between file systems: the name in another case, or the
        // same song in another of the formats we play.
        const std::string want = lower(p.filename().string()), stem = lower(p.stem().string());
        // For Audio/Song.OGG, want is song.ogg, stem is song and dir is Audio/, so the search
        // below lists that subfolder and not the chart's own.
        const std::string dir = p.has_parent_path() ? p.parent_path().generic_string() + "/" : "";
        std::vector<std::string> in_dir;
        if (dir.empty()) in_dir = names;
        else
            for (const auto& e : fs::directory_iterator(folder / p.parent_path(), ec)) in_dir.push_back(e.path().filename().string());
        // Directory order is unspecified; sorting settles which file wins when two names differ
        // only in case.
        std::sort(in_dir.begin(), in_dir.end());
        // The wanted names form the outer loop, so their order decides: the given name in another
        // case, then Ogg, WAV and MP3. A hit goes through stays_inside again because the entry
        // found may itself be a link.
        for (const std::string& wanted : {want, stem + ".ogg", stem + ".wav", stem + ".mp3"})
            for (const std::string& n : in_dir)
                if (lower(n) == wanted && stays_inside(folder, dir + n)) {
                    rel = dir + n;
                    return true;
                }
        if (sounds.size() == 1 && stays_inside(folder, sounds.front())) {
            rel = sounds.front();
            return true;
        }
        error = shown + ": the music file \"" + named + "\" the chart names is not there, nor an Ogg, WAV or MP3 file of that name, and " +
                (sounds.empty() ? "no" : "more than one") + " sound file lies beside it";
        return false;
    }
    if (sounds.size() != 1 || !stays_inside(folder, sounds.front())) {
        error = shown + ": the chart names no music file, and " + (sounds.empty() ? "none" : "more than one") +
                " lies beside it";
        return false;
    }
    rel = sounds.front();
    return true;
}

bool read_folder_music(const fs::path& folder, const std::string& rel, const std::string& shown,
                       std::vector<uint8_t>& bytes, std::string& error) {
    ContentBytes c = read_content_file(folder, rel, ContentKind::Audio);
    if (!c) {
        error = shown + ": " + (c.missing ? "is missing" : c.error.substr(std::min(c.error.size(), rel.size() + 2)));
        return false;
    }
    bytes = std::move(c.bytes);
    return true;
}

bool music_covers_song(const AudioInfo& info, const std::string& shown, const Music_Story& player,
                       const Music_Story& opponent, float level_speed, float lead_in, std::string& error) {
    // The lead-in counts towards the length: 2 s of it and 5292000 frames at 44100 make 122 s.
    // info.rate is the divisor, so the header must have been read successfully before.
    const double length = double(lead_in) + double(info.frames) / info.rate;
    float last = 0;
    // Finds the latest moment an arrow sets off on either side, which is what is compared, not the
    // time it is hit. With no notes last stays 0.
    for (const Music_Story* side : {&player, &opponent})
        for (const auto& n : side->notes)
            last = std::max(last, flight::spawn_time(n.Delay, flight::arrow_speed(level_speed, n.Speed, 0), flight::kDistance));
    if (double(last) > length) {
        error = shown + ": the chart goes on after the music ends (its last arrow sets off at " + seconds(last) +
                ", the music lasts " + seconds(length) + ")";
        return false;
    }
    return true;
}

bool check_song_music(std::span<const uint8_t> bytes, const std::string& shown, const Music_Story& player,
                      const Music_Story& opponent, float level_speed, float lead_in, AudioInfo& info,
                      std::string& error) {
    std::string why;
    if (!read_audio_info(bytes, info, why)) {
        error = shown + ": cannot be played (" + why + ")";
        return false;
    }
    return music_covers_song(info, shown, player, opponent, level_speed, lead_in, error);
}

}  // namespace lb
