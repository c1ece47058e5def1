#include "web/page_hooks.h"

#include <emscripten.h>

#include <cmath>
#include <string>

#include "platform/ui.h"
#include "sdl/sdl_backend.h"

namespace lb::web {

namespace {

PageHooks g_hooks;

}  // namespace

void set_page_hooks(PageHooks hooks) { g_hooks = std::move(hooks); }

}  // namespace lb::web

using namespace lb;

// The phone's back gesture (the page turns it into this): what a keyboard's
// Escape sends, so it pauses a song or leaves a screen; never a lane.
extern "C" EMSCRIPTEN_KEEPALIVE void lb_web_back() {
    sdl::SdlBackend* backend = web::g_hooks.backend;
    if (!backend) return;
    for (const InputEvent::Type type : {InputEvent::Type::KeyDown, InputEvent::Type::KeyUp})
        for (const Key key : {Key::Escape, Key::Back}) {
            InputEvent e;
            e.key = key;
            e.type = type;
            backend->push(e);
        }
}

// For the page's tests: where a named button is (canvas units, y up),
// whether it is held down and its size, and what the game shows. A JSON text owned by the caller's next call.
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
        out = "[" + std::to_string(x) + "," + std::to_string(y) + "," + (b->pressed() ? "true" : "false") + "," +
              std::to_string(std::fabs(size.x)) + "," + std::to_string(std::fabs(size.y)) + "]";
        break;
    }
    return out.c_str();
}

// The page's sync for `covers` reached IndexedDB.
extern "C" EMSCRIPTEN_KEEPALIVE void lb_web_saves_synced(double covers) {
    if (web::g_hooks.saves_synced) web::g_hooks.saves_synced(uint64_t(covers));
}

extern "C" EMSCRIPTEN_KEEPALIVE const char* lb_web_state() {
    static std::string out;
    const web::GameState s = web::g_hooks.state ? web::g_hooks.state() : web::GameState{};
    out = "{\"scene\":" + std::to_string(s.scene) + ",\"score\":" + std::to_string(s.score) +
          ",\"misses\":" + std::to_string(s.misses) + ",\"combo\":" + std::to_string(s.combo) +
          ",\"coins\":" + std::to_string(s.coins) + ",\"ad\":" + (s.ad ? "true" : "false") +
          ",\"banner\":" + (s.banner ? "true" : "false") + "}";
    return out.c_str();
}
