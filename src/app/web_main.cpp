// lanebeat in the browser: the SDL platform on a canvas, saved progress in
// IndexedDB, content from the boot bundle plus songs fetched when chosen.
// The page (web/page/) prepares the file system before main() runs
// (web/pre.js) and owns everything outside the canvas. Options come from the query string:
// ?autoplay, ?ads=test, ?mute, ?scene=N, ?audio-offset=MS, ?hits (benchmark).
#include <emscripten.h>

#include <memory>

#include "app/web_app.h"
#include "desktop/desktop_services.h"
#include "platform/trace.h"
#include "web/web_page.h"

using namespace lb;

namespace {

WebGame* g_game = nullptr;   // lives as long as the page

// ?hits: the judged error of every hit goes to the page, for the benchmark.
class HitRecorder final : public trace::Sink {
public:
    void event(std::string_view ev, std::initializer_list<trace::Field> fields) override {
        if (ev != "hit") return;
        for (const trace::Field& f : fields)
            if (f.key == "error_ms") web::record_hit(f.kind == trace::Field::Kind::Float ? f.f : double(f.i));
    }
};

void frame(void*) {
    const double started = emscripten_get_now();
    g_game->frame();
    web::frame_done(emscripten_get_now() - started);
}

}  // namespace

int main() {
    const web::WebOptions opt = web::read_query();
    if (web::query_flag("hits")) {
        static HitRecorder hits;
        trace::set_sink(&hits);
    }
    g_game = new WebGame();
    WebGame& g = *g_game;
    const GameApp::Platform platform{
        [&](std::string& why) {
            auto b = web::make_backend(opt, why);
            g.backend = b.get();
            return b;
        },
        [&](Backend&) {
            auto s = std::make_unique<desktop::DesktopServices>(*g.backend, opt.ads);
            g.services = s.get();
            return s;
        }};
    AppError failure;
    g.app = GameApp::open(web::app_options(opt, g), platform, failure);
    if (!g.app) {
        web::fatal("The game cannot start: " + failure.message);
        return 1;
    }
    g.autoplay_on = opt.autoplay;
    g.install_page_hooks();
    web::started();
    // The browser calls frame() on every animation frame; main returns and
    // the runtime stays.
    emscripten_set_main_loop_arg(frame, nullptr, 0, false);
    return 0;
}
