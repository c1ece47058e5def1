// lanebeat in the browser: the SDL platform on a canvas, saved progress in
// IndexedDB, content from the boot bundle plus songs fetched when chosen.
// The page (web/page/) prepares the file system before main() runs
// (web/pre.js) and owns everything outside the canvas. Options come from the query string:
// ?autoplay, ?ads=test, ?mute, ?scene=N, ?audio-offset=MS.
#include <emscripten.h>

#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <string>

#include "app/wiring.h"
#include "desktop/desktop_options.h"
#include "desktop/desktop_services.h"
#include "engine/engine_impl.h"
#include "engine/memory_store.h"
#include "engine/services.h"
#include "platform/log.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/parse_number.h"
#include "platform/ui.h"
#include "sdl/sdl_backend.h"
#include "store/sqlite_store.h"
#include "web/web_page.h"
#include "web/web_saves.h"

using namespace lb;

namespace {

struct Game {
    std::unique_ptr<sdl::SdlBackend> backend;
    std::unique_ptr<KeyValueStore> store;
    web::JournaledStore* journal = nullptr;   // the store, when this tab saves
    std::unique_ptr<Engine> engine;
    std::unique_ptr<desktop::DesktopServices> services;
    wiring::Autoplay autoplay;
    bool autoplay_on = false;
};

Game* g_game = nullptr;

void frame(void*) {
    Game& g = *g_game;
    if (g.autoplay_on) {
        sdl::SdlBackend* b = g.backend.get();
        g.autoplay.step([b](Key k, bool down) {
            InputEvent e;
            e.type = down ? InputEvent::Type::KeyDown : InputEvent::Type::KeyUp;
            e.key = k;
            b->push(e);
        });
    }
    const double started = emscripten_get_now();
    g.engine->frame();
    web::frame_done(emscripten_get_now() - started);
}

}  // namespace

// The phone's back gesture (the page turns it into this): what a keyboard's
// Escape sends, so it pauses a song or leaves a screen; never a lane.
extern "C" EMSCRIPTEN_KEEPALIVE void lb_web_back() {
    if (!g_game || !g_game->backend) return;
    for (const InputEvent::Type type : {InputEvent::Type::KeyDown, InputEvent::Type::KeyUp})
        for (const Key key : {Key::Escape, Key::Back}) {
            InputEvent e;
            e.key = key;
            e.type = type;
            g_game->backend->push(e);
        }
}

// For the page's tests: where a named button is (canvas units, y up) and
// whether it is held down, and what the game shows. A JSON text owned by the caller's next call.
extern "C" EMSCRIPTEN_KEEPALIVE const char* lb_web_button(const char* name) {
    static std::string out;
    out = "null";
    for (Button* b : find_objects_of_type<Button>()) {
        const Object& o = b->object();
        if (o.name() != name || !b->enabled || !o.active_in_hierarchy()) continue;
        const Vec3 p = o.world_position();
        const Vec2 s = o.world_scale();
        const Vec2 size{o.transform.size.x * s.x, o.transform.size.y * s.y};
        const float x = p.x + (0.5f - o.transform.pivot.x) * size.x;
        const float y = p.y + (0.5f - o.transform.pivot.y) * size.y;
        out = "[" + std::to_string(x) + "," + std::to_string(y) + "," + (b->pressed() ? "true" : "false") + "]";
        break;
    }
    return out.c_str();
}

// The page's sync for `covers` reached IndexedDB.
extern "C" EMSCRIPTEN_KEEPALIVE void lb_web_saves_synced(double covers) {
    if (g_game && g_game->journal) g_game->journal->synced(uint64_t(covers));
}

extern "C" EMSCRIPTEN_KEEPALIVE const char* lb_web_state() {
    static std::string out;
    const wiring::Summary s = wiring::summary();
    const int scene = g_game && g_game->engine ? g_game->engine->active_scene_index() : -1;
    desktop::DesktopServices* services = g_game ? g_game->services.get() : nullptr;
    const bool ad = services && services->ads().full_screen_up();
    const bool banner = services && services->banner_up();
    out = "{\"scene\":" + std::to_string(scene) + ",\"score\":" + std::to_string(s.score) +
          ",\"misses\":" + std::to_string(s.misses) + ",\"combo\":" + std::to_string(s.combo) +
          ",\"coins\":" + std::to_string(s.coins) + ",\"ad\":" + (ad ? "true" : "false") +
          ",\"banner\":" + (banner ? "true" : "false") + "}";
    return out.c_str();
}

int main() {
    const bool mute = web::query_flag("mute");
    double offset_ms = 0;
    const bool offset_given = parse_number(web::query_value("audio-offset"), offset_ms);
    int scene = 0;
    parse_number(web::query_value("scene"), scene);

    auto* g = new Game();   // lives as long as the page
    g_game = g;
    g->autoplay_on = web::query_flag("autoplay");

    sdl::SdlBackendOptions bo;
    bo.mute = mute;
    bo.browser = true;
    bo.output_latency = [] { return web::output_latency(); };
    bo.content_ready = [](std::string_view relative) { return web::content_ready(relative); };
    std::string error;
    bool no_display = false;
    g->backend = sdl::SdlBackend::create(bo, error, no_display);
    if (!g->backend) {
        web::fatal("The game cannot start: " + error);
        return 1;
    }

    EngineOptions eo;
    eo.content_dir = web::content_root;
    eo.seed = static_cast<uint32_t>(std::time(nullptr));
    eo.echo_logs = true;
    g->engine = std::make_unique<Engine>(*g->backend, eo);
    // As the desktop's flag: for this run only, over the saved setting.
    if (offset_given) fix_audio_offset(offset_ms / 1000.0);

    // A second tab of the game reads the progress and saves nothing: both
    // would write the same IndexedDB files. It refuses every write and says
    // so, and the page marks it read-only for as long as it is open.
    const bool writer = web::first_tab();
    StoreOpenOptions so;
    so.read_only = !writer;
    so.on_unsaved = [](std::string_view line) {
        if (g_game && g_game->services) g_game->services->notify_unsaved(std::string(line));
    };
    StoreOpenResult r = open_progress_store(web::save_root, [](std::string_view line) { log_error(line); }, std::move(so));
    std::string problem = r.problem;
    if (!writer) {
        static const std::string kReadOnly =
            "Lanebeat is open in another tab of this browser: this one only shows the progress and saves nothing.";
        problem = kReadOnly;
        g->store = std::make_unique<web::ReadOnlyStore>(std::move(r.store), [] {
            if (g_game && g_game->services) g_game->services->notify(kReadOnly);
        });
        web::mark_read_only();
    } else if (r.persistent) {
        auto journaled = std::make_unique<web::JournaledStore>(
            std::move(r.store), [](const std::string& text) { web::keep_journal(text); },
            [](uint64_t covers) { web::sync_saves(covers); });
        // What the last run committed after its last finished sync.
        std::string error;
        if (!journaled->replay(web::journal_text(), error))
            log_error("The saves' journal in this browser's local storage is damaged (" + error +
                      "); the progress in IndexedDB is used as it is.");
        g->journal = journaled.get();
        g->store = std::move(journaled);
    } else {
        g->store = std::move(r.store);
    }
    services::set_store(g->store.get());

    // Players get no advertisements (no fill); ?ads=test shows the test ones.
    const desktop::AdsMode ads = web::query_value("ads") == "test" ? desktop::AdsMode::Test : desktop::AdsMode::Decline;
    g->services = std::make_unique<desktop::DesktopServices>(*g->backend, ads);
    g->services->install();
    if (!problem.empty()) g->services->notify(problem);

    g->engine->set_build_list(wiring::build_list());
    if (scene < 0 || scene >= g->engine->scene_count()) scene = 0;
    g->engine->start(scene);
    web::started();
    // The browser calls frame() on every animation frame; main returns and
    // the runtime stays.
    emscripten_set_main_loop_arg(frame, nullptr, 0, false);
    return 0;
}
