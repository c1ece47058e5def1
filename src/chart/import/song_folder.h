// A converted song as files: the game's own song folder (song.json, the two
// charts and the music), as the built-in songs are laid out.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "chart/import/versus.h"

namespace lb::chart_import {

constexpr const char* kPlayerChartFile = "player.json";
constexpr const char* kOpponentChartFile = "opponent.json";

// The chart as the game's chart loader reads it; Delay is written so it
// reads back as the very same float.
std::string chart_json(const Music_Story& story);
// song.json for the song, its music under the name `music`.
std::string song_json(const VersusSong& song, const std::string& music);

// Writes the song folder `dir` (it must not exist, or be empty): song.json,
// both charts and the music's bytes under `music_name`. Written into a
// folder of its own beside `dir` and renamed at the end, so a failure
// leaves nothing behind (nor the parent folders it had to make).
bool write_song_folder(const VersusSong& song, const std::string& music_name, std::span<const uint8_t> music,
                       const std::filesystem::path& dir, std::string& error);

}  // namespace lb::chart_import
