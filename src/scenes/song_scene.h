// Song scenes: one free-play song, or one story level (its songs played back
// to back), laid out on the 1080 x 1920 portrait canvas.
#pragma once

#include "engine/build_list.h"

namespace lb {

// Free-play song `song_index` of catalog().
SceneDef song_scene_def(int song_index);

// Story level `level` (1 and up; level 0 is played in free-play song 0's scene).
SceneDef level_scene_def(int level);

}  // namespace lb
