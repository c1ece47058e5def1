#include "chart/import/song_folder.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <system_error>

#include <nlohmann/json.hpp>

namespace lb::chart_import {

namespace fs = std::filesystem;

namespace {

// The shortest decimal that reads back as the same float.
double round_trip(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.9g", double(v));
    return std::strtod(buf, nullptr);
}

bool write_text(const fs::path& file, const std::string& text, std::string& error) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
        error = file.generic_string() + ": cannot be written";
        return false;
    }
    return true;
}

}  // namespace

bool read_chart_file(const fs::path& file, ChartFile& out, std::string& error) {
    const std::string name = file.generic_string();
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    std::ifstream in(file, std::ios::binary);
    if (ec || !in) {
        out = ChartFile{};
        error = name + ": cannot be read";
        return false;
    }
    if (size > kMaxFileBytes) {
        out = ChartFile{};
        error = name + ": line 1: the file is larger than " + std::to_string(kMaxFileBytes >> 20) + " MiB";
        return false;
    }
    std::string text(size_t(size), '\0');
    in.read(text.data(), std::streamsize(text.size()));
    text.resize(size_t(in.gcount()));
    return parse_chart_file(text, name, out, error);
}

std::string chart_json(const Music_Story& story) {
    nlohmann::json notes = nlohmann::json::array();
    for (const auto& n : story.notes)
        notes.push_back({{"Arrow_Index", n.Arrow_Index},
                         {"Delay", round_trip(n.Delay)},
                         {"Speed", round_trip(n.Speed)},
                         {"Hold_Long", n.Hold_Long}});
    // One note a line: small diffs when a converted chart is edited by hand.
    std::string text = "{\"notes\": [\n";
    for (size_t i = 0; i < notes.size(); ++i) text += "  " + notes[i].dump() + (i + 1 < notes.size() ? ",\n" : "\n");
    return text + "]}\n";
}

std::string song_json(const VersusSong& song, const std::string& music) {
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

fs::path music_beside(const fs::path& chart_file, const VersusSong& song, std::string& error) {
    const fs::path folder = chart_file.parent_path();
    std::error_code ec;
    if (!song.music.empty()) {
        const fs::path named = folder / song.music;
        if (fs::is_regular_file(named, ec)) return named;
        error = chart_file.generic_string() + ": the music file \"" + song.music + "\" it names is not in " +
                (folder.empty() ? fs::path(".") : folder).generic_string();
        return {};
    }
    // No name given: the one Ogg or WAV file beside the chart (the game plays no MP3).
    fs::path found;
    for (const auto& e : fs::directory_iterator(folder.empty() ? fs::path(".") : folder, ec)) {
        std::string ext = e.path().extension().string();
        for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
        if ((ext == ".ogg" || ext == ".wav") && e.is_regular_file(ec)) {
            if (!found.empty()) {
                error = chart_file.generic_string() + ": names no music file, and more than one lies beside it";
                return {};
            }
            found = e.path();
        }
    }
    if (found.empty()) error = chart_file.generic_string() + ": names no music file, and none lies beside it";
    return found;
}

bool write_song_folder(const VersusSong& song, const fs::path& music, const fs::path& dir, std::string& error) {
    std::error_code ec;
    if (fs::exists(dir, ec) && !fs::is_empty(dir, ec)) {
        error = dir.generic_string() + ": already exists and is not empty; nothing written";
        return false;
    }
    fs::create_directories(dir, ec);
    if (ec) {
        error = dir.generic_string() + ": cannot be created (" + ec.message() + ")";
        return false;
    }
    const std::string music_name = music.filename().string();
    const bool ok = write_text(dir / kPlayerChartFile, chart_json(song.player), error) &&
                    write_text(dir / kOpponentChartFile, chart_json(song.opponent), error) &&
                    write_text(dir / "song.json", song_json(song, music_name), error);
    if (ok) {
        fs::copy_file(music, dir / music_name, fs::copy_options::overwrite_existing, ec);
        if (!ec) return true;
        error = music.generic_string() + ": cannot be copied to " + dir.generic_string() + " (" + ec.message() + ")";
    }
    fs::remove_all(dir, ec);
    return false;
}

}  // namespace lb::chart_import
