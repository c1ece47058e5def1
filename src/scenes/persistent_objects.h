// The objects that live for the whole run (game state, menu music, the two
// ad singletons). Every menu scene calls this while it is built, so a run can
// start from any scene; when they already exist nothing is made.
#pragma once

#include "scenes/catalog.h"

namespace lb {

// Build index of the first song scene; levels follow the songs.
inline constexpr int kFreePlayLevelsOffset = 6;

void ensure_persistent_objects(const Catalog& catalog);

}  // namespace lb
