// The build list: every scene the app can load, by build index, and where
// the content lives. Scene builders fill it; the app hands it to the engine.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace lb {

struct SceneDef {
    std::string name;
    // Content paths (e.g. "songs/tutorial/music.ogg") decoded before the
    // scene becomes active: on the loader for async loads.
    std::vector<std::string> assets;
    // Creates the scene's objects with create_object / add<T>. Runs on the
    // main thread when the switch happens.
    std::function<void()> build;
    // Those of `assets` no other scene needs (a song's music): freed once a
    // scene that does not list them has taken over and the mixer has
    // stopped them. Other clips stay cached for the scenes after.
    std::vector<std::string> owned = {};
    // The pictures (art names) its first frame draws: a backend that decodes
    // pictures starts on them while the screen before it still shows.
    std::vector<std::string> pictures = {};
};

void set_build_list(std::vector<SceneDef> scenes);   // for the running engine
// A scene whose song is chosen on the way in (practice, a replay) names
// what it decodes and owns before it is loaded; from its next load on.
void set_scene_assets(int build_index, std::vector<std::string> assets, std::vector<std::string> owned);

// The content folder (songs/, art/, sound/, music/, levels.json).
const std::filesystem::path& content_dir();
std::filesystem::path content_path(std::string_view relative);

// The player's own songs folder (empty: none). Content paths under
// kImportedPrefix are read from it, with the same checks as the content
// folder's; set it before the catalog is first read.
constexpr std::string_view kImportedPrefix = "imported/";
void set_imported_songs_dir(std::filesystem::path dir);
const std::filesystem::path& imported_songs_dir();

}  // namespace lb
