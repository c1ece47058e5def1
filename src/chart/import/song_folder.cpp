/*
 * Turns a converted song into a folder on disk. The notes of each side and the song's settings are
 * first rendered as JSON text in memory, with floats passed through a short decimal form. The
 * folder writer then puts these texts and the music bytes into a temporary sibling folder and
 * renames it to the requested path as the last step. Every failure after the initial check of the
 * target goes through one cleanup path.
 */
#include "chart/import/song_folder.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <system_error>

#include <unistd.h>

#include <nlohmann/json.hpp>

namespace lb::chart_import {

namespace fs = std::filesystem;

namespace {

// The shortest decimal that reads back as the same float.
double round_trip(float v) {
    char buf[32];
    // Nine significant digits identify any finite float: 0.1f widened to double would be dumped as
    // 0.10000000149011612, this way it is 0.100000001.
    std::snprintf(buf, sizeof buf, "%.9g", double(v));
    return std::strtod(buf, nullptr);
}

bool write_text(const fs::path& file, const std::string& text, std::string& error) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    // Closing flushes the buffer, so a full disk may only show in the stream state after this.
    out.close();
    if (!out) {
        error = file.generic_string() + ": cannot be written";
        return false;
    }
    return true;
}

}  // namespace

std::string chart_json(const Music_Story& story) {
    nlohmann::json notes = nlohmann::json::array();
    for (const auto& n : story.notes)
        notes.push_back({{"Arrow_Index", n.Arrow_Index},
                         {"Delay", round_trip(n.Delay)},
                         {"Speed", round_trip(n.Speed)},
                         {"Hold_Long", n.Hold_Long}});
    // One note a line: small diffs when a converted chart is edited by hand.
    std::string text = "{\"notes\": [\n";
    // The comma goes after each note but the last; with no notes the array stays empty and the
    // text is still valid JSON.
    for (size_t i = 0; i < notes.size(); ++i) text += "  " + notes[i].dump() + (i + 1 < notes.size() ? ",\n" : "\n");
    return text + "]}\n";
}

std::string song_json(const VersusSong& song, const std::string& music) {
    // This json type sorts object keys, so the file lists them alphabetically, not in the order
    // given here.
    nlohmann::json j = {
        {"title", song.title},
        {"artist", song.artist},
        {"price", 0},
        {"level_speed", round_trip(song.level_speed)},
        {"bpm", round_trip(song.bpm)},
        {"lead_in", round_trip(float(song.lead_in))},
        {"music", music},
        {"player_chart", kPlayerChartFile},
        {"opponent_chart", kOpponentChartFile},
        {"imported", {{"difficulty", song.difficulty}, {"meter", song.meter}}},
    };
    // The texts were mended to UTF-8 when read; the dump never throws all the same.
    return j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

bool write_song_folder(const VersusSong& song, const std::string& music_name, std::span<const uint8_t> music,
                       const fs::path& dir, std::string& error) {
    std::error_code ec;
    if (fs::exists(dir, ec) && !(fs::is_directory(dir, ec) && fs::is_empty(dir, ec))) {
        error = dir.generic_string() + ": already exists and is not empty; nothing written";
        return false;
    }
    // The parents that are not there yet, made now and removed on failure.
    const fs::path target = fs::absolute(dir, ec);
    fs::path first_made;
    // Climbs until a folder exists, so first_made ends as the topmost missing one: for /a/b/c/song
    // with only /a present it is /a/b, and removing that takes c too.
    for (fs::path p = target.parent_path(); !p.empty() && !fs::exists(p, ec); p = p.parent_path()) {
        first_made = p;
        if (p == p.parent_path()) break;
    }
    std::string part_name = ".";
    part_name += target.filename().string();
    part_name += ".part-";
    part_name += std::to_string(::getpid());
    // A sibling of the target, so the rename normally stays within one filesystem.
    const fs::path part = target.parent_path() / part_name;
    // Callers build the message before the call, because the removals here overwrite ec.
    auto fail = [&](std::string why) {
        error = std::move(why);
        fs::remove_all(part, ec);
        if (!first_made.empty()) fs::remove_all(first_made, ec);
        return false;
    };
    fs::create_directories(part, ec);
    if (ec) return fail(dir.generic_string() + ": cannot be created (" + ec.message() + ")");
    const std::string music_text(reinterpret_cast<const char*>(music.data()), music.size());
    if (!write_text(part / kPlayerChartFile, chart_json(song.player), error) ||
        !write_text(part / kOpponentChartFile, chart_json(song.opponent), error) ||
        !write_text(part / "song.json", song_json(song, music_name), error) ||
        !write_text(part / music_name, music_text, error))
        return fail(dir.generic_string() + ": cannot be written (" + error + ")");
    // POSIX rename replaces an empty directory but fails on one that has been filled meanwhile.
    fs::rename(part, target, ec);
    if (ec) return fail(dir.generic_string() + ": cannot be written (" + ec.message() + ")");
    return true;
}

}  // namespace lb::chart_import
