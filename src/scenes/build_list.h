// The game's whole build list: 0 loading, 1 start, 2 free play, 3 story
// mode, 4 win, 5 lose, then one scene per free-play song, then one per
// story level from level 1, then the audio offset calibration, then the
// scenes of ExtraScene (scenes/replay_scenes.h), then one per song of the
// player's songs folder (song_library()), as it finds them.
#pragma once

#include <vector>

#include "engine/build_list.h"
#include "scenes/catalog.h"

namespace lb {

std::vector<SceneDef> game_build_list();                        // from catalog()
std::vector<SceneDef> game_build_list(const Catalog& catalog);  // menus from `catalog`, songs from catalog()
// Every scene but the songs folder's: its length is where those start.
std::vector<SceneDef> given_scene_defs(const Catalog& catalog);

}  // namespace lb
