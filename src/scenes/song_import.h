// A community chart's song as the songs folder and lanebeat-import both
// read it: the chart file and its music read with the content reader's
// checks (a regular file inside the chart's folder after links, size caps,
// never blocking), the music found by the name the chart gives, and the
// game's own check of that music. One check, so the importer refuses what
// the game would refuse, in the same words.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "chart/import/chart_file.h"
#include "chart/music_story.h"
#include "engine/audio_file.h"

namespace lb {

// Reads and parses the chart file `file` (a name inside `folder`); `shown`
// stands for it in messages. `bytes` keeps its text (save keys hash it).
bool read_folder_chart(const std::filesystem::path& folder, const std::string& file, const std::string& shown,
                       chart_import::ChartFile& out, std::string& bytes, std::string& error);

// The music of a chart in `folder` that names `named`: that file; where it
// is missing, the same name as Ogg, WAV or MP3; where the chart names none,
// or none of those is there, the one sound file beside the chart. A name
// that leads out of the folder (absolute, "..", a link) is refused. `rel` is
// relative to `folder`; `shown` is how messages name the folder.
bool find_folder_music(const std::filesystem::path& folder, const std::string& named, const std::string& shown,
                       std::string& rel, std::string& error);

// Reads the music `rel` of `folder` with the content reader's checks.
bool read_folder_music(const std::filesystem::path& folder, const std::string& rel, const std::string& shown,
                       std::vector<uint8_t>& bytes, std::string& error);

// The game's checks of a song's music, in the game's words: a sound it
// plays (format, rate, channels, at most 30 minutes) and long enough, after
// the lead-in, that every arrow sets off before it ends (the clock stops at
// the music's end). `shown` names the music file.
bool check_song_music(std::span<const uint8_t> bytes, const std::string& shown, const Music_Story& player,
                      const Music_Story& opponent, float level_speed, float lead_in, AudioInfo& info,
                      std::string& error);
// The length half of it, for a header already read.
bool music_covers_song(const AudioInfo& info, const std::string& shown, const Music_Story& player,
                       const Music_Story& opponent, float level_speed, float lead_in, std::string& error);

}  // namespace lb
