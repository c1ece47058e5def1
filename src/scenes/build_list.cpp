#include "scenes/build_list.h"

#include "scenes/calibration_scene.h"
#include "scenes/menu_scenes.h"
#include "scenes/persistent_objects.h"
#include "scenes/practice_scenes.h"
#include "scenes/replay_scenes.h"
#include "scenes/song_library.h"
#include "scenes/song_scene.h"

namespace lb {

std::vector<SceneDef> game_build_list() { return game_build_list(catalog()); }

std::vector<SceneDef> given_scene_defs(const Catalog& c) {
    std::vector<SceneDef> list = menu_scene_defs(c);
    for (size_t i = 0; i < c.songs.size(); ++i) list.push_back(song_scene_def(int(i)));
    for (size_t l = 1; l < c.levels.size(); ++l) list.push_back(level_scene_def(int(l)));
    list.push_back(calibration_scene_def(c));   // after the given ones: no given index moves
    list.push_back(replays_scene_def(c));
    list.push_back(replay_watch_scene_def(c));
    list.push_back(practice_setup_scene_def(c));
    list.push_back(practice_scene_def(c));
    list.push_back(practice_result_scene_def(c));
    return list;
}

std::vector<SceneDef> game_build_list(const Catalog& c) {
    std::vector<SceneDef> list = given_scene_defs(c);
    set_first_imported_scene(int(list.size()));
    // The player's own songs follow, in the order they were found; the list
    // grows as the songs folder's scan finds more.
    static const bool follows = [] {
        song_library().on_change.push_back([] {
            set_build_list(game_build_list());
            sync_imported_songs(catalog());
        });
        return true;
    }();
    (void)follows;
    for (size_t k = 0; k < song_library().songs().size(); ++k) list.push_back(imported_song_scene_def(k));
    return list;
}

}  // namespace lb
