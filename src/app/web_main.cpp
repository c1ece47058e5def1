// lanebeat in the browser: the SDL platform on a canvas, saved progress in
// IndexedDB, content from the boot bundle plus songs fetched when chosen.
// The page (web/page/) prepares the file system before main() runs
// (web/pre.js) and owns everything outside the canvas. Options come from the query string:
// ?autoplay, ?ads=decline, ?mute, ?scene=N, ?audio-offset=MS.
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

using namespace lb;

namespace {

// Writes reach IndexedDB only when the file system is synced: every
// committed write (a lone set, or a group's end) asks for a sync, so a tab
// closed right after a purchase keeps it.
class SyncedStore final : public KeyValueStore {
public:
    explicit SyncedStore(std::unique_ptr<KeyValueStore> inner) : inner_(std::move(inner)) {}
    bool has(std::string_view key) override { return inner_->has(key); }
    int32_t get(std::string_view key, int32_t fallback) override { return inner_->get(key, fallback); }
    bool set(std::string_view key, int32_t value) override {
        const bool saved = inner_->set(key, value);
        if (saved && depth_ == 0) web::sync_saves();
        return saved;
    }
    void begin_group() override {
        ++depth_;
        inner_->begin_group();
    }
    bool end_group() override {
        const bool saved = inner_->end_group();
        if (depth_ > 0 && --depth_ == 0 && saved) web::sync_saves();
        return saved;
    }

private:
    std::unique_ptr<KeyValueStore> inner_;
    int depth_ = 0;
};

struct Game {
    std::unique_ptr<sdl::SdlBackend> backend;
    std::unique_ptr<KeyValueStore> store;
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

// The phone's back gesture (the page turns it into this): the back key, as
// on a phone, so it pauses a song or leaves a screen; never a lane.
extern "C" EMSCRIPTEN_KEEPALIVE void lb_web_back() {
    if (!g_game || !g_game->backend) return;
    InputEvent e;
    e.key = Key::Escape;
    e.type = InputEvent::Type::KeyDown;
    g_game->backend->push(e);
    e.type = InputEvent::Type::KeyUp;
    g_game->backend->push(e);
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

extern "C" EMSCRIPTEN_KEEPALIVE const char* lb_web_state() {
    static std::string out;
    const wiring::Summary s = wiring::summary();
    const int scene = g_game && g_game->engine ? g_game->engine->active_scene_index() : -1;
    out = "{\"scene\":" + std::to_string(scene) + ",\"score\":" + std::to_string(s.score) +
          ",\"misses\":" + std::to_string(s.misses) + ",\"combo\":" + std::to_string(s.combo) +
          ",\"coins\":" + std::to_string(s.coins) + "}";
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
    // would write the same IndexedDB files.
    StoreOpenOptions so;
    so.read_only = !web::first_tab();
    so.on_unsaved = [](std::string_view line) {
        if (g_game && g_game->services) g_game->services->notify_unsaved(std::string(line));
    };
    StoreOpenResult r = open_progress_store(web::save_root, [](std::string_view line) { log_error(line); }, std::move(so));
    std::string problem = r.problem;
    if (!web::first_tab())
        problem = "Lanebeat is open in another tab of this browser: progress made here is not saved.";
    if (r.persistent) g->store = std::make_unique<SyncedStore>(std::move(r.store));
    else g->store = std::move(r.store);
    services::set_store(g->store.get());

    const desktop::AdsMode ads = web::query_value("ads") == "decline" ? desktop::AdsMode::Decline : desktop::AdsMode::Test;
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
