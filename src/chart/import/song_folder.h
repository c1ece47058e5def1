// A converted song as files: the game's own song folder (song.json, the two
// charts and the music), as the built-in songs are laid out.
#pragma once

#include <filesystem>
#include <string>

#include "chart/import/versus.h"

namespace lb::chart_import {

constexpr const char* kPlayerChartFile = "player.json";
constexpr const char* kOpponentChartFile = "opponent.json";

// Reads and parses a chart file from disk (at most kMaxFileBytes).
bool read_chart_file(const std::filesystem::path& file, ChartFile& out, std::string& error);

// The chart as the game's chart loader reads it; Delay is written so it
// reads back as the very same float.
std::string chart_json(const Music_Story& story);
// song.json for the song, its music under the name `music`.
std::string song_json(const VersusSong& song, const std::string& music);

// The music file the chart names, next to the chart; empty (with `error`)
// when it is not there.
std::filesystem::path music_beside(const std::filesystem::path& chart_file, const VersusSong& song, std::string& error);

// Writes the song folder `dir` (created; it must not exist or be empty):
// song.json, both charts and a copy of `music`. Nothing is left half
// written: on failure the folder is removed again.
bool write_song_folder(const VersusSong& song, const std::filesystem::path& music, const std::filesystem::path& dir,
                       std::string& error);

}  // namespace lb::chart_import
