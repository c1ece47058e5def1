// The game's content as the scene builders see it: the free-play songs with
// their charts, the story levels and the difficulty names, read through the
// content reader (levels.json and songs/<id>/song.json). A song whose
// description or chart is broken cannot be played (error in the log) but
// keeps its place in the list: saved progress is stored by position, so
// dropping it would hand its neighbours' saves to the wrong songs.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chart/music_story.h"
#include "platform/content.h"

namespace lb {

struct SongDef {
    std::string id;          // folder name under songs/
    std::string title;
    int price = 0;
    float level_speed = 0;
    float bpm = 0;
    std::string music;       // content path of the music clip, e.g. "songs/tutorial/music.ogg"
    float length = 0;        // seconds of music
    float lead_in = 0;       // seconds of silence before the music (lead_in_clip); the charts count them
    std::shared_ptr<Music_Story> player;     // both null when the song could not be loaded
    std::shared_ptr<Music_Story> opponent;
    // Songs from the player's songs folder: free, listed after the built-in
    // ones, each saving its best score under its own key.
    bool imported = false;
    std::string artist;
    std::string save_key;    // "imported:<folder>:<hash>", from the folder's name and chart bytes
    std::string problem;     // why an imported song cannot be played, for its row
    std::string changes;     // an imported chart: what its conversion changed or left out
    bool available() const { return player && opponent && !player->notes.empty() && !opponent->notes.empty(); }
};

struct LevelDef {
    std::string name;
    std::vector<int> songs;  // indices into Catalog::songs: the tracks, played in order
    std::string disc;        // sprite name
    std::string background;  // sprite name
    bool available = true;   // false when one of its songs (or the entry itself) is broken
};

struct Catalog {
    std::vector<std::string> difficulties;   // "EASY", "NORMAL", "HARD"
    std::vector<SongDef> songs;              // free-play order, the tutorial first, imported songs last
    size_t builtin_songs = 0;                // the songs from levels.json: the first ones
    std::vector<LevelDef> levels;            // level 0 is the tutorial level
};

using ContentErrorSink = std::function<void(std::string_view)>;

// Reads a whole catalog through `read`. Problems go to on_error, one line
// each, naming the content file; a broken song or level stays in its place
// as unavailable, a broken levels.json gives an empty catalog. With `ends`,
// each song's music is measured from its two ends where they tell
// (audio_info_from_ends: an Ogg file's setup is then checked when it is
// played), otherwise read and checked whole.
Catalog load_catalog(const ContentReader& read, const ContentErrorSink& on_error, const ContentEndsReader& ends = {});

// Appends the songs of the player's songs folder `dir` at once, in one
// catalog (the game lists them through the song library's scan instead;
// this is the same reading for tools and tests; nothing when `dir` is
// empty or missing): each subfolder holding a .sm, .ssc or .osu chart and
// its music, converted into a versus song at NORMAL, or a song in the
// game's own form (song.json, as lanebeat-import writes it), in name order. A song
// that cannot be read is still listed, unavailable, with its `problem`; its
// error also goes to on_error. Files are read with the content reader's
// checks (inside the folder after links, size caps).
void add_imported_songs(Catalog& catalog, const std::filesystem::path& dir, const ContentErrorSink& on_error);

// One song folder in the game's own form (song.json, its two charts and its
// music, as lanebeat-import writes it): `folder` is its content path under
// `read`, `id` the song's id. Null when it cannot be played; every problem
// goes to on_error, one line each, the first saying why.
std::optional<SongDef> load_song_folder(const ContentReader& read, const std::string& folder, const std::string& id,
                                        size_t difficulties, const ContentErrorSink& on_error,
                                        const ContentEndsReader& ends = {});

// A songs folder's song saves under "imported:<folder>:<hash>", the folder's
// name cut to this many bytes (the key stays modest whatever it is called).
inline constexpr size_t kImportedKeyNameBytes = 40;

// The charts one folder of the songs folder offers, each playable on its
// own (load_imported_song): a chart file's four-lane charts, one per .osu
// file, or none for a folder in the game's own form (one song). `label`
// tells charts that share a difficulty name apart ("Edit#2"); `problem`
// says why a chart cannot be read. Empty with `error` when the folder
// cannot be read.
struct ImportedChart {
    std::string file;        // the chart file in the folder
    size_t chart = 0;        // its place in the file
    std::string label;
    std::string difficulty;  // the file's own name
    int meter = 0;
    std::string problem;
};
std::vector<ImportedChart> imported_charts(const std::filesystem::path& dir, const std::string& folder,
                                           std::string& error);

// The song of one of those charts (its index in imported_charts; 0 for a
// folder in the game's own form), converted and checked as the game plays
// it. The caller sets `id`; false with `error` (one line) when it cannot play.
bool load_imported_song(const std::filesystem::path& dir, const std::string& folder, size_t chart, SongDef& song,
                        std::string& error);

// Every chart of a folder at once, as the songs folder's scan lists them:
// the chart files read once, the music measured from its ends (whether all
// of it decodes is found out when it is played, by load_imported_song).
// `songs[i]` is chart i's song (its `id` set), or empty with `errors[i]`
// saying why it cannot play; a folder in the game's own form gives one song
// and no offers, a folder with neither gives nothing. False with `error`
// when the folder cannot be read.
struct ImportedFolder {
    std::vector<ImportedChart> offers;
    std::vector<SongDef> songs;
    std::vector<std::string> errors;
    std::string first_text;   // the first chart file's text
};
bool scan_imported_folder(const std::filesystem::path& dir, const std::string& folder, ImportedFolder& out,
                          std::string& error);

// The game's catalog (read_content), loaded on first use (errors to
// log_error). The player's songs folder is scenes/song_library.h's.
const Catalog& catalog();

// The game's sounds by what each is for: content paths from sounds.json,
// the one list the build renders them from as well. A role the file does
// not give is left empty (one error line) and the game plays without it.
struct SoundList {
    std::string menu_music;
    std::string click;
    std::string win;
    std::vector<std::string> miss;        // one at random per wrong press
    std::vector<std::string> countdown;   // the calls 3, 2, 1 and go
    std::string calibration;              // the offset calibration's click, a loop
    // The short sounds, in the order every scene loads them ahead.
    std::vector<std::string> effects() const;
};

SoundList load_sounds(const ContentReader& read, const ContentErrorSink& on_error);

// The game's sounds (read_content), loaded on first use (errors to log_error).
const SoundList& sounds();

// Parses one chart file (a content path read through `read`). On failure
// returns null and sets `error` to "FILE: note N: what is wrong" or
// "FILE: line L: ..."; warnings (lanes outside 1-4, notes out of spawn
// order) go to on_warning.
std::shared_ptr<Music_Story> load_chart(const ContentReader& read, const std::string& path, std::string& error,
                                        const ContentErrorSink& on_warning);

// The same for chart text already in memory; `name` stands for FILE in the
// messages.
std::shared_ptr<Music_Story> parse_chart(std::string_view text, const std::string& name, std::string& error,
                                         const ContentErrorSink& on_warning);

}  // namespace lb
