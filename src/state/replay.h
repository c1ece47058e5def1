// Replays: every press and release of a finished song in song time, with
// what is needed to play it back exactly (the song, the difficulty, the
// settings that move the judgement, the rules it was judged by), kept as
// small text files in the save folder's replays/: the last kReplaysKept and
// the best of each song and difficulty. A practice run keeps only its last
// one, apart, under kPracticeReplay.
//
// The file, line by line ("#" lines and blank lines are not written):
//
//   lanebeat-replay 1                 format
//   rules 1                           kReplayRules of the build that recorded it
//   build 0.1                         the build's version (for the player)
//   song tutorial                     the song's key (see SongContent::key)
//   title Tutorial
//   difficulty 0
//   chart 6c62272e07bb0142            fingerprint of the charts played
//   setting audio_offset_ms 0         one line per setting that moves the judgement
//   fps 60                            the frame rate it was played at
//   result won 1234 3 41              won or lost, score, misses, best combo
//   practice 75 4 8 1                 practice only: rate %, start bar, bars (0: to the end), loop
//   event 0 3.0166667 2 d             track, song time (s), lane, d(own) or u(p)
//   ...
//   end 9a1b...                       checksum of every byte before this line
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Bump when a change alters what a press is judged as (windows, note
// flight, spawn timing): older replays then say so instead of playing wrong.
inline constexpr int32_t kReplayRules = 1;
inline constexpr int kReplaysKept = 20;
inline constexpr std::string_view kReplayFolder = "replays";
inline constexpr std::string_view kPracticeReplay = "replays/practice.lbr";

struct Replay {
    struct Event {
        int32_t track = 0;   // which song of a story level
        float time = 0;      // song time, seconds
        int32_t lane = 1;
        bool down = true;
        bool operator==(const Event&) const = default;
    };
    struct Practice {
        int32_t rate_percent = 100;
        int32_t start_bar = 0;
        int32_t bars = 0;   // 0: to the end of the song
        bool loop = false;
        bool operator==(const Practice&) const = default;
    };

    int32_t rules = kReplayRules;
    std::string build;
    std::string song_key;
    std::string title;
    int32_t difficulty = 0;
    std::string chart;
    std::vector<std::pair<std::string, int32_t>> settings;
    int32_t fps = 0;
    bool won = false;
    int32_t score = 0, misses = 0, best_combo = 0;
    std::optional<Practice> practice;
    std::vector<Event> events;

    std::optional<int32_t> setting(std::string_view name) const;
    bool operator==(const Replay&) const = default;
};

std::string replay_text(const Replay& r);
// False with `error` saying where and what ("line 7: ...") when the text is
// not a whole replay of ours.
bool parse_replay(std::string_view text, Replay& out, std::string& error);

// The build's version, as replays record it.
std::string build_version();

// --- the replays folder ------------------------------------------------------

struct Replay_Entry {
    std::string name;      // relative to the save folder
    Replay replay;         // the parsed file (empty when `problem` is set)
    std::string problem;   // why it cannot be played: damaged, other rules
};

// Writes `r` as the newest replay and drops what is no longer kept. The
// name written, or empty with `error` when it was not saved.
std::string save_replay(const Replay& r, std::string& error);
// Every replay kept, newest first, each read and checked.
std::vector<Replay_Entry> list_replays();
// One replay by name, checked: parsed, and judged by our rules. False with
// `error` naming the file and what is wrong.
bool load_replay(std::string_view name, Replay& out, std::string& error);
// Whether a parsed replay can be played by this build; `why` when not.
bool replay_playable(const Replay& r, std::string& why);

// What the next replay scene plays, and the replay the result screens offer
// to watch (the song just finished).
struct Replay_Request {
    std::optional<Replay> watch;
    std::string last_saved;   // name of the last replay written, for WATCH
};
Replay_Request& replay_request();
