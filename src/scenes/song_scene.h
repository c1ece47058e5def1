// Song scenes: one free-play song, or one story level (its songs played back
// to back), laid out on the 1080 x 1920 portrait canvas.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chart/music_story.h"
#include "engine/build_list.h"
#include "state/replay.h"

namespace lb {

struct SongTrack {
    std::shared_ptr<Music_Story> player, opponent;
    std::string music;   // the clip: its content path, or a lead_in_clip name
};

struct SongContent {
    std::string name;            // scene name
    std::string title;
    std::string stage = "stage_freeplay";
    float level_speed = 80;
    float bpm = 120;
    bool story = false;
    std::string (*hint)() = nullptr; // how to play (made as the scene is built), shown until the first arrow comes in
    // The song's own key for what the player keeps per song (its offset, its
    // best accuracy): the folder name, an imported song's save key, or
    // "level<N>" for a story level.
    std::string key;
    std::vector<SongTrack> tracks;   // the first plays first; the rest chain in a story level
};

// How a song scene is run: played for the result screens (the default), as
// practice, or a replay watched.
struct SongRun {
    int32_t result_scene = -1;      // where it ends instead of the win or lose screen (no rewards)
    int32_t restart_scene = -1;     // what RESTART loads instead of the song's own scene
    bool ads = true;                // the pause button's advertisement
    bool record = true;             // write a replay when it is settled
    const Replay* watch = nullptr;  // these presses instead of the player's
    std::optional<Replay::Practice> practice;   // kept with its replay
    float start_at = 0;             // the music's position when the countdown ends
    bool no_fail = false;           // no loss at the miss limit; the end is always a win
    // The pause page's MAIN MENU button instead: its caption and what it does.
    std::string menu_caption;
    std::function<void()> menu_action;
};

// Free-play song `song_index` / story level `level` of catalog() as a plan;
// false with `why` when it cannot be played.
bool song_content(int song_index, SongContent& out, std::string& why);
bool level_content(int level, SongContent& out, std::string& why);
// Song `k` of song_library() at its picked difficulty (free play numbers it
// after the given songs: song_content takes that number too).
bool imported_content(size_t k, SongContent& out, std::string& why);
// The plan a replay names by its song key (SongContent::key).
bool content_of_key(std::string_view key, SongContent& out, std::string& why);
// Every plan the song of `key` plays: a songs folder's song at each of its
// difficulties (the picked one first), whose charts share the one key.
bool contents_of_key(std::string_view key, std::vector<SongContent>& out, std::string& why);
// Fingerprint of the charts a plan plays: a replay of other charts is refused.
std::string chart_fingerprint(const SongContent& content);

// Free-play song `song_index` of catalog().
SceneDef song_scene_def(int song_index);

// Song `k` of song_library(), at the difficulty picked for it when the
// scene is built.
SceneDef imported_song_scene_def(size_t k);

// Story level `level` (1 and up; level 0 is played in free-play song 0's scene).
SceneDef level_scene_def(int level);

// How the player has the song drawn: percent of the song's own arrow speed,
// and the receptors at the bottom (arrows fall) or at the top (they rise).
struct PlayView {
    int scroll_percent = 100;
    bool downscroll = true;
    int palette = 0;              // lane colours: 0 the game's, 1 the colour-blind-safe set
    bool reduce_motion = false;   // no camera turns, particles, pops
    float scroll() const { return float(scroll_percent) / 100.0f; }
    static PlayView saved();   // the player's settings
};

// Creates every object of a song scene in the scene being built.
void build_song_scene(const SongContent& content, const PlayView& view = PlayView::saved(),
                      const SongRun& run = {});

}  // namespace lb
