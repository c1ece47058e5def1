// The densest free-play song (most notes on both sides): the heaviest steady
// frames the game has. For the benchmarks and the steady-frame tests.
#pragma once

#include <cstddef>

#include "scenes/catalog.h"

namespace lb::bench {

inline int densest_song_scene() {
    const lb::Catalog& cat = lb::catalog();
    size_t best = 0, best_notes = 0;
    for (size_t i = 0; i < cat.songs.size(); ++i) {
        const auto& s = cat.songs[i];
        const size_t n = (s.player ? s.player->notes.size() : 0) + (s.opponent ? s.opponent->notes.size() : 0);
        if (n > best_notes) best = i, best_notes = n;
    }
    return 6 + int(best);   // free-play songs start at build index 6
}

}  // namespace lb::bench
