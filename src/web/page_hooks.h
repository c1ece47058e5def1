// What the page calls in the running game: the phone's back gesture, the
// end of a saves sync, and what the page's tests ask (where a button is, what
// the game shows). The functions export themselves to the page
// (EMSCRIPTEN_KEEPALIVE, page_hooks.cpp).
#pragma once

#include <cstdint>
#include <functional>

namespace lb::sdl { class SdlBackend; }

namespace lb::web {

struct GameState {
    int scene = -1, score = 0, misses = 0, combo = 0, coins = 0;
    bool ad = false, banner = false;   // a full-screen advertisement / a banner is up
};

struct PageHooks {
    sdl::SdlBackend* backend = nullptr;
    std::function<GameState()> state;
    std::function<void(uint64_t covers)> saves_synced;   // the page's sync for `covers` reached IndexedDB
};

// Until called (before main() has opened the game) the hooks answer that
// there is no game yet.
void set_page_hooks(PageHooks hooks);

}  // namespace lb::web
