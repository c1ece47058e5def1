// What the browser game asks of the app object: its options from the page's
// query string, its canvas, and one frame with the autoplay bot.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/game_app.h"
#include "app/wiring.h"
#include "desktop/desktop_options.h"
#include "sdl/sdl_backend.h"

namespace lb::web { class JournaledStore; }
namespace lb::desktop { class DesktopServices; }

namespace lb {

// The game of the page, alive as long as the page is.
struct WebGame {
    std::unique_ptr<GameApp> app;
    sdl::SdlBackend* backend = nullptr;       // the app's
    desktop::DesktopServices* services = nullptr;   // the app's
    web::JournaledStore* journal = nullptr;         // the app's store, when this tab saves
    wiring::Autoplay autoplay;
    bool autoplay_on = false;
    void frame();
    void install_page_hooks();   // the page's back gesture, saves sync and test hooks reach this game
};

}  // namespace lb

namespace lb::web {

struct WebOptions {
    bool mute = false;
    bool autoplay = false;
    desktop::AdsMode ads = desktop::AdsMode::Decline;   // players get none (no fill); ?ads=test shows the test ones
    std::optional<double> audio_offset_ms;
    int scene = 0;
};
WebOptions read_query();   // ?autoplay, ?ads=test, ?mute, ?scene=N, ?audio-offset=MS

// The store it opens reports to `game` (its journal, the second tab's notice).
AppOptions app_options(const WebOptions& options, WebGame& game);
std::unique_ptr<sdl::SdlBackend> make_backend(const WebOptions& options, std::string& error);

}  // namespace lb::web
