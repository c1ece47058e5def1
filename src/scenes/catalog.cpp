// Content catalog: levels.json, every song's song.json and its two charts.
// Nothing here throws out: every problem becomes one line naming the file
// (and the note), and the broken song cannot be played.
#include "scenes/catalog.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <new>
#include <optional>
#include <set>
#include <system_error>

#include <nlohmann/json.hpp>

#include "chart/import/versus.h"
#include "chart/note_flight.h"
#include "engine/audio_file.h"
#include "engine/build_list.h"
#include "engine/content_files.h"
#include "platform/log.h"

namespace lb {

namespace {

using nlohmann::json;


// A float as a person wrote it (2.1, not 2.0999999046325684).
std::string num(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6g", double(v));
    return buf;
}

// Parses JSON text that came from the file `name`. On failure fills `error`
// with "NAME: line L: ...".
std::optional<json> parse_json(std::string_view text, const std::string& name, std::string& error) {
    try {
        return json::parse(text);
    } catch (const json::parse_error& e) {
        // Line from the byte offset the parser stopped at.
        const size_t upto = std::min<size_t>(e.byte == 0 ? 0 : e.byte - 1, text.size());
        size_t line = 1, col = 1;
        for (size_t i = 0; i < upto; ++i) {
            if (text[i] == '\n') ++line, col = 1;
            else ++col;
        }
        // Keep the parser's own reason, without its prefix and position.
        std::string what = e.what();
        if (auto at = what.find("parse error"); at != std::string::npos) {
            const auto colon = what.find(": ", at);
            if (colon != std::string::npos) what = what.substr(colon + 2);
        }
        error = name + ": line " + std::to_string(line) + ": " + what + " (column " +
                std::to_string(col) + ")";
    } catch (const json::exception& e) {
        // Number overflow ("1e999") carries no position: find the literal.
        std::string what = e.what();
        if (auto at = what.find("] "); at != std::string::npos) what = what.substr(at + 2);
        std::string where;
        if (auto q = what.find('\''); q != std::string::npos) {
            const auto q2 = what.find('\'', q + 1);
            const auto pos = q2 == std::string::npos ? std::string::npos
                                                     : text.find(what.substr(q + 1, q2 - q - 1));
            if (pos != std::string::npos)
                where = ": line " + std::to_string(1 + std::count(text.begin(), text.begin() + long(pos), '\n'));
        }
        error = name + where + ": " + what;
    } catch (const std::bad_alloc&) {
        // Within the reader's caps, but more than this machine holds.
        error = name + ": too large to read (out of memory)";
    }
    return std::nullopt;
}

// Reads and parses a JSON content file. On failure fills `error` with the
// reader's one line ("PATH: file not found") or "PATH: line L: ...".
std::optional<json> read_json(const ContentReader& read, const std::string& path, ContentKind kind,
                              std::string& error) {
    const ContentBytes c = read(path, kind);
    if (!c) {
        error = c.error;
        return std::nullopt;
    }
    return parse_json(std::string_view(reinterpret_cast<const char*>(c.bytes.data()), c.bytes.size()), path, error);
}

// The reader's reason without the path it starts with.
std::string reason(const std::string& error, const std::string& path) {
    if (error.size() > path.size() + 2 && error.compare(0, path.size(), path) == 0)
        return error.substr(path.size() + 2);
    return error;
}

// A content path made of a folder and a name checked by inside_folder.
std::string in_folder(const std::string& folder, const std::string& name) {
    return folder + "/" + std::filesystem::path(name).lexically_normal().generic_string();
}

bool as_int32(const json& v, int32_t& out) {
    if (v.is_number_integer()) {
        const auto i = v.get<int64_t>();
        if (i < std::numeric_limits<int32_t>::min() || i > std::numeric_limits<int32_t>::max())
            return false;
        out = static_cast<int32_t>(i);
        return true;
    }
    if (v.is_number_unsigned()) {
        const auto u = v.get<uint64_t>();
        if (u > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return false;
        out = static_cast<int32_t>(u);
        return true;
    }
    return false;
}

// A JSON number that is a finite 32-bit float (1e300 is finite as a double
// but not as the float the game plays with).
bool as_float(const json& v, float& out) {
    if (!v.is_number()) return false;
    const float f = static_cast<float>(v.get<double>());
    if (!std::isfinite(f)) return false;
    out = f;
    return true;
}

// A wrong value as an error message shows it: numbers and texts as written,
// arrays and objects by kind only (dump() recurses once per level of nesting,
// and a deeply nested value would overflow the stack).
std::string shown(const json& v) {
    if (v.is_array()) return "an array";
    if (v.is_object()) return "an object";
    return v.dump();
}

// Chart and music names in song.json are paths inside the song's folder:
// nothing absolute, nothing that climbs out.
bool inside_folder(const std::string& name) {
    if (name.empty()) return false;
    const std::filesystem::path p(name);
    if (p.is_absolute() || p.has_root_name() || p.has_root_directory()) return false;
    for (const auto& part : p)
        if (part == "..") return false;
    return name.find('\\') == std::string::npos;
}

// A level's disc and background name pictures in art/ (art/NAME.png).
bool plain_picture_name(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (char ch : name)
        if (!(std::isalnum(static_cast<unsigned char>(ch)) || ch == '_' || ch == '-' || ch == '.')) return false;
    return true;
}

bool plain_id(const std::string& id) {
    return !id.empty() && id != "." && id != ".." && id.find('/') == std::string::npos &&
           id.find('\\') == std::string::npos;
}

// When a note spawns in the song scene's geometry; only used to warn about
// charts out of spawn order or past their music.
float spawn_time(const Music_Story::Note& n, float level_speed, int32_t bonus) {
    return flight::spawn_time(n.Delay, flight::arrow_speed(level_speed, n.Speed, bonus), flight::kDistance);
}

}  // namespace

std::shared_ptr<Music_Story> load_chart(const ContentReader& read, const std::string& path, std::string& error,
                                        const ContentErrorSink& on_warning) {
    error.clear();
    const ContentBytes c = read(path, ContentKind::Chart);
    if (!c) {
        error = c.error;
        return nullptr;
    }
    return parse_chart(std::string_view(reinterpret_cast<const char*>(c.bytes.data()), c.bytes.size()), path, error,
                       on_warning);
}

std::shared_ptr<Music_Story> parse_chart(std::string_view text, const std::string& name, std::string& error,
                                         const ContentErrorSink& on_warning) {
    error.clear();
    std::optional<json> doc = parse_json(text, name, error);
    if (!doc) return nullptr;
    if (!doc->is_object()) {
        error = name + ": not a JSON object with a \"notes\" array";
        return nullptr;
    }
    const auto notes = doc->find("notes");
    if (notes == doc->end() || !notes->is_array()) {
        error = name + ": \"notes\" is missing or not an array";
        return nullptr;
    }
    if (notes->empty()) {
        error = name + ": \"notes\" is empty; a chart needs at least one note";
        return nullptr;
    }

    auto story = std::make_shared<Music_Story>();
    story->notes.reserve(notes->size());
    // Notes are counted from 1 in messages, as an editor lists them.
    for (size_t i = 0; i < notes->size(); ++i) {
        const json& j = (*notes)[i];
        const std::string where = name + ": note " + std::to_string(i + 1) + ": ";
        if (!j.is_object()) {
            error = where + "not an object";
            return nullptr;
        }
        Music_Story::Note n;
        auto field = [&](const char* key) -> const json* {
            const auto it = j.find(key);
            if (it == j.end()) {
                error = where + "\"" + key + "\" is missing";
                return nullptr;
            }
            return &*it;
        };
        const json* v;
        if (!(v = field("Arrow_Index"))) return nullptr;
        if (!as_int32(*v, n.Arrow_Index)) {
            error = where + "\"Arrow_Index\" must be a whole number, not " + shown(*v);
            return nullptr;
        }
        if (!(v = field("Delay"))) return nullptr;
        if (!as_float(*v, n.Delay)) {
            error = where + "\"Delay\" must be a finite number of seconds, not " + shown(*v);
            return nullptr;
        }
        if (!(v = field("Speed"))) return nullptr;
        if (!as_float(*v, n.Speed)) {
            error = where + "\"Speed\" must be a finite number, not " + shown(*v);
            return nullptr;
        }
        if (!(v = field("Hold_Long"))) return nullptr;
        if (!as_int32(*v, n.Hold_Long)) {
            error = where + "\"Hold_Long\" must be a whole number, not " + shown(*v);
            return nullptr;
        }
        if (n.Hold_Long < 0) {
            error = where + "\"Hold_Long\" must not be negative (" + std::to_string(n.Hold_Long) + ")";
            return nullptr;
        }
        if (on_warning) {
            if (n.Arrow_Index < 1 || n.Arrow_Index > 4)
                on_warning(where + "lane " + std::to_string(n.Arrow_Index) +
                           " is not 1-4; it plays as the right lane");
            if (!story->notes.empty() && n.Delay < story->notes.back().Delay)
                on_warning(where + "listed out of order: Delay " + num(n.Delay) +
                           " comes before the previous note's " +
                           num(story->notes.back().Delay) + "; it will arrive late");
        }
        story->notes.push_back(n);
    }
    return story;
}

namespace {

// Warns about the first note that must spawn before the one listed before
// it, at this song's level speed and each difficulty (the scheduler takes
// notes strictly in order, so such a note arrives late).
void warn_spawn_order(const std::string& name, const Music_Story& story, float level_speed,
                      size_t difficulties, const ContentErrorSink& on_warning) {
    if (!on_warning) return;
    for (size_t d = 0; d < std::max<size_t>(difficulties, 1); ++d) {
        const int32_t bonus = flight::difficulty_bonus(static_cast<int32_t>(d));
        for (size_t i = 1; i < story.notes.size(); ++i) {
            if (story.notes[i].Delay < story.notes[i - 1].Delay) continue;   // told already
            if (spawn_time(story.notes[i], level_speed, bonus) <
                spawn_time(story.notes[i - 1], level_speed, bonus)) {
                on_warning(name + ": note " + std::to_string(i + 1) +
                           ": spawns before the note listed before it (level speed " +
                           num(level_speed) + ", difficulty " + std::to_string(d) +
                           "); it will arrive late");
                return;
            }
        }
    }
}

// Length of a music file in seconds from its header; negative when the
// file cannot be read as audio, with the reason in `why` (`missing` when
// there is no such file). With `ends`, from the file's two ends where they
// tell (a launch reads a few kilobytes of each song, not its whole music).
float music_length(const ContentReader& read, const ContentEndsReader& ends, const std::string& path,
                   std::string& why, bool& missing) {
    AudioInfo info;
    const auto seconds = [&] { return static_cast<float>(double(info.frames) / info.rate); };
    if (ends) {
        const ContentEnds e = ends(path, ContentKind::Audio, audio_ends_bytes);
        missing = e.missing;
        if (!e) {
            why = reason(e.error, path);
            return -1;
        }
        switch (audio_info_from_ends(e.head, e.tail, e.size, info, why)) {
            case EndsInfo::Known: return seconds();
            case EndsInfo::Refused: return -1;
            case EndsInfo::NeedWhole: break;
        }
    }
    const ContentBytes c = read(path, ContentKind::Audio);
    missing = c.missing;
    if (!c) {
        why = reason(c.error, path);
        return -1;
    }
    if (!read_audio_info(c.bytes, info, why)) return -1;
    return seconds();
}

// The clock only ever reaches positions inside the clip: a note that must
// spawn after the music's end would never spawn, and the song never end.
// The hardest difficulty spawns latest.
void warn_past_the_music(const std::string& name, const Music_Story& story, float level_speed,
                         size_t difficulties, float length, const ContentErrorSink& on_warning) {
    if (!on_warning || length < 0) return;
    const int32_t bonus = flight::difficulty_bonus(static_cast<int32_t>(difficulties > 0 ? difficulties - 1 : 0));
    for (size_t i = 0; i < story.notes.size(); ++i) {
        for (int32_t b : {0, bonus}) {
            const float t = spawn_time(story.notes[i], level_speed, b);
            if (t > length) {
                on_warning(name + ": note " + std::to_string(i + 1) + ": spawns at " + num(t) +
                           " s, after the end of the music (" + num(length) +
                           " s); the song would never end");
                return;
            }
        }
    }
}

}  // namespace

std::optional<SongDef> load_song_folder(const ContentReader& read, const std::string& folder, const std::string& id,
                                        size_t difficulties, const ContentErrorSink& on_error,
                                        const ContentEndsReader& ends) {
    const std::string name = folder + "/song.json";
    std::string error;
    std::optional<json> doc = read_json(read, name, ContentKind::Description, error);
    if (!doc) {
        on_error(error);
        return std::nullopt;
    }
    if (!doc->is_object()) {
        on_error(name + ": not a JSON object");
        return std::nullopt;
    }
    auto text = [&](const char* key, std::string& out) {
        const auto it = doc->find(key);
        if (it == doc->end() || !it->is_string() || it->get<std::string>().empty()) {
            on_error(name + ": \"" + key + "\" is missing or not a text");
            return false;
        }
        out = it->get<std::string>();
        return true;
    };
    auto path_in_folder = [&](const char* key, std::string& out) {
        if (!text(key, out)) return false;
        if (!inside_folder(out)) {
            on_error(name + ": \"" + key + "\" must name a file inside the song's folder, not \"" +
                     out + "\"");
            return false;
        }
        return true;
    };

    SongDef song;
    song.id = id;
    std::string music, player, opponent;
    if (!text("title", song.title)) return std::nullopt;
    {
        const auto it = doc->find("price");
        if (it == doc->end() || !as_int32(*it, song.price) || song.price < 0) {
            on_error(name + ": \"price\" must be a whole number of coins, 0 or more");
            return std::nullopt;
        }
    }
    for (auto [key, out] : {std::pair{"level_speed", &song.level_speed}, {"bpm", &song.bpm}}) {
        const auto it = doc->find(key);
        if (it == doc->end() || !as_float(*it, *out)) {
            on_error(name + ": \"" + key + "\" must be a finite number");
            return std::nullopt;
        }
    }
    // Optional: silence before the music, so the first arrows can travel in.
    if (const auto it = doc->find("lead_in"); it != doc->end()) {
        if (!as_float(*it, song.lead_in) || song.lead_in < 0 || song.lead_in > chart_import::kMaxLeadIn) {
            on_error(name + ": \"lead_in\" must be a number of seconds from 0 to " + num(chart_import::kMaxLeadIn));
            return std::nullopt;
        }
    }
    if (!path_in_folder("music", music) || !path_in_folder("player_chart", player) ||
        !path_in_folder("opponent_chart", opponent))
        return std::nullopt;

    song.music = in_folder(folder, music);
    // The music's position is the chart clock: silence from an unreadable
    // file would hold the song before its first note for ever.
    std::string why;
    bool missing = false;
    const float heard = music_length(read, ends, song.music, why, missing);
    const float length = heard + song.lead_in;
    if (heard < 0) {
        on_error(name + ": music file \"" + music + "\" " + (missing ? "is missing" : "cannot be played (" + why + ")"));
        return std::nullopt;
    }
    song.length = length;

    for (auto [chart, out] : {std::pair{&player, &song.player}, {&opponent, &song.opponent}}) {
        const std::string cf = in_folder(folder, *chart);
        *out = load_chart(read, cf, error, on_error);
        if (!*out) {
            on_error(error);
            return std::nullopt;
        }
        warn_spawn_order(cf, **out, song.level_speed, difficulties, on_error);
        warn_past_the_music(cf, **out, song.level_speed, difficulties, length, on_error);
    }
    return song;
}

namespace {

// The texts of owner[key] appended to `out`; false (and the error) when it
// is no array of texts.
bool list_of_text(const json& owner, const char* key, std::vector<std::string>& out, const std::string& where,
                  const ContentErrorSink& on_error) {
    const auto it = owner.find(key);
    if (it == owner.end() || !it->is_array()) {
        on_error(where + "\"" + key + "\" is missing or not an array");
        return false;
    }
    for (size_t i = 0; i < it->size(); ++i) {
        if (!(*it)[i].is_string()) {
            on_error(where + "\"" + key + "\" entry " + std::to_string(i + 1) + " is not a text");
            return false;
        }
        out.push_back((*it)[i].get<std::string>());
    }
    return true;
}

// Every listed song keeps its position, playable or not: progress keys
// and build indices go by position.
void load_songs(const ContentReader& read, const ContentEndsReader& ends, const std::string& name,
                const std::vector<std::string>& ids, Catalog& cat, const ContentErrorSink& on_error) {
    std::set<std::string> seen;
    for (const std::string& id : ids) {
        SongDef placeholder;
        placeholder.id = id;
        placeholder.title = id;
        if (!plain_id(id)) {
            on_error(name + ": song id \"" + id + "\" is not a plain folder name; it cannot be played");
            placeholder.id.clear();
            cat.songs.push_back(std::move(placeholder));
            continue;
        }
        if (!seen.insert(id).second) {
            on_error(name + ": song \"" + id + "\" is listed twice; the second cannot be played");
            placeholder.id.clear();
            cat.songs.push_back(std::move(placeholder));
            continue;
        }
        std::optional<SongDef> song;
        try {
            song = load_song_folder(read, "songs/" + id, id, cat.difficulties.size(), on_error, ends);
        } catch (const std::bad_alloc&) {
            on_error("songs/" + id + ": too large to load (out of memory); it cannot be played");
        }
        cat.songs.push_back(song ? std::move(*song) : std::move(placeholder));
    }
}

// A broken level keeps its place too (story progress goes by position):
// it comes back unavailable.
LevelDef load_level(const json& j, size_t li, const std::string& name, const Catalog& cat,
                    const ContentErrorSink& on_error) {
    const std::string where = name + ": level " + std::to_string(li) + ": ";
    LevelDef level;
    level.name = "Level " + std::to_string(li);
    if (!j.is_object()) {
        on_error(where + "not an object; it cannot be played");
        level.available = false;
        return level;
    }
    bool ok = true;
    for (auto [key, out] : {std::pair{"name", &level.name}, {"disc", &level.disc},
                            {"background", &level.background}}) {
        const auto it = j.find(key);
        if (it == j.end() || !it->is_string()) {
            on_error(where + "\"" + key + "\" is missing or not a text; it cannot be played");
            ok = false;
            break;
        }
        *out = it->get<std::string>();
    }
    // Pictures are looked up in art/; a name that would reach elsewhere
    // costs the picture, not the level.
    for (auto [key, out] : {std::pair{"disc", &level.disc}, {"background", &level.background}}) {
        if (!ok || plain_picture_name(*out)) continue;
        on_error(where + "\"" + key + "\" must name a picture in art/, not \"" + *out + "\"; it is left out");
        out->clear();
    }
    std::vector<std::string> songs;
    if (ok && !list_of_text(j, "songs", songs, where, on_error)) ok = false;
    if (ok && songs.empty()) {
        on_error(where + "has no songs; it cannot be played");
        ok = false;
    }
    auto song_index = [&](const std::string& id) -> int {
        for (size_t i = 0; i < cat.songs.size(); ++i)
            if (!id.empty() && cat.songs[i].id == id) return static_cast<int>(i);
        return -1;
    };
    for (const std::string& id : ok ? songs : std::vector<std::string>{}) {
        const int i = song_index(id);
        if (i < 0 || !cat.songs[size_t(i)].available()) {
            on_error(where + "song \"" + id + "\" is not available; the level cannot be played");
            ok = false;
            if (i < 0) continue;
        }
        level.songs.push_back(i);
    }
    level.available = ok;
    return level;
}

}  // namespace

Catalog load_catalog(const ContentReader& read, const ContentErrorSink& on_error_in, const ContentEndsReader& ends) {
    const ContentErrorSink on_error = on_error_in ? on_error_in : [](std::string_view) {};
    Catalog cat;
    const std::string name = "levels.json";
    std::string error;
    std::optional<json> doc = read_json(read, name, ContentKind::Description, error);
    if (!doc) {
        on_error(error);
        return cat;
    }
    std::vector<std::string> ids;
    if (!doc->is_object() || !list_of_text(*doc, "difficulties", cat.difficulties, name + ": ", on_error) ||
        !list_of_text(*doc, "songs", ids, name + ": ", on_error)) {
        if (!doc->is_object()) on_error(name + ": not a JSON object");
        return Catalog{};
    }
    const auto levels = doc->find("levels");
    if (levels == doc->end() || !levels->is_array()) {
        on_error(name + ": \"levels\" is missing or not an array");
        return Catalog{};
    }
    load_songs(read, ends, name, ids, cat, on_error);
    for (size_t li = 0; li < levels->size(); ++li) cat.levels.push_back(load_level((*levels)[li], li, name, cat, on_error));
    cat.builtin_songs = cat.songs.size();
    return cat;
}

const Catalog& catalog() {
    static const Catalog cat = [] {
        const ContentErrorSink to_log = [](std::string_view line) { log_error(line); };
        const ContentEndsReader ends = [](std::string_view path, ContentKind kind, size_t each) {
            return read_content_ends(path, kind, each);
        };
        return load_catalog(read_content, to_log, ends);
    }();
    return cat;
}

std::vector<std::string> SoundList::effects() const {
    std::vector<std::string> all;
    for (const std::string* one : {&click, &win})
        if (!one->empty()) all.push_back(*one);
    all.insert(all.end(), miss.begin(), miss.end());
    all.insert(all.end(), countdown.begin(), countdown.end());
    return all;
}

SoundList load_sounds(const ContentReader& read, const ContentErrorSink& on_error_in) {
    const ContentErrorSink on_error = on_error_in ? on_error_in : [](std::string_view) {};
    const std::string name = "sounds.json";
    std::string error;
    std::optional<json> doc = read_json(read, name, ContentKind::Description, error);
    if (!doc) {
        on_error(error + "; the game plays without its sounds");
        return {};
    }
    if (!doc->is_object()) {
        on_error(name + ": not a JSON object; the game plays without its sounds");
        return {};
    }
    // The files of one role; empty (and said) when the entry is broken.
    auto files = [&](const char* role) {
        std::vector<std::string> out;
        const auto it = doc->find(role);
        if (it == doc->end() || !it->is_array() || it->empty()) {
            on_error(name + ": \"" + role + "\" is missing or not a list of sounds; the game plays without it");
            return out;
        }
        for (size_t i = 0; i < it->size(); ++i) {
            const json& entry = (*it)[i];
            const auto f = entry.is_object() ? entry.find("file") : entry.end();
            if (!entry.is_object() || f == entry.end() || !f->is_string() || !inside_folder(f->get<std::string>())) {
                on_error(name + ": \"" + role + "\" sound " + std::to_string(i + 1) +
                         ": \"file\" must name a file inside the content folder; the game plays without it");
                return std::vector<std::string>{};
            }
            out.push_back(f->get<std::string>());
        }
        return out;
    };
    auto one = [&](const char* role) {
        std::vector<std::string> list = files(role);
        return list.empty() ? std::string() : list.front();
    };
    SoundList s;
    s.menu_music = one("menu_music");
    s.click = one("click");
    s.win = one("win");
    s.miss = files("miss");
    s.countdown = files("countdown");
    s.calibration = one("calibration");
    return s;
}

const SoundList& sounds() {
    static const SoundList list =
        load_sounds(read_content, [](std::string_view line) { log_error(line); });
    return list;
}

}  // namespace lb
