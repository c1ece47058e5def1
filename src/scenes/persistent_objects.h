// The objects that live for the whole run (game state, menu music, the two
// ad singletons). Every menu scene calls this while it is built, so a run can
// start from any scene; when they already exist nothing is made.
#pragma once

#include "scenes/catalog.h"

namespace lb {

// Build index of the first song scene; levels follow the songs.
inline constexpr int kFreePlayLevelsOffset = 6;

void ensure_persistent_objects(const Catalog& catalog);

// Build index of the player's first own song: the length of the given
// scenes' list, told by the build list as it is made, so no given index
// moves whatever scenes are added before them (-1 before any list is made).
int first_imported_scene();
void set_first_imported_scene(int index);

// Hands the songs folder's songs as they are now (how many, where their
// scenes are, the key of each one's picked difficulty) to the game state.
void sync_imported_songs(const Catalog& catalog);

}  // namespace lb
