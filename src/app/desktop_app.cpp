#include "app/desktop_app.h"

#include <algorithm>
#include <functional>
#include <random>
#include <vector>

#include "app/wiring.h"
#include "desktop/data_dir.h"
#include "engine/engine_impl.h"
#include "platform/log.h"
#include "sdl/sdl_services.h"

namespace lb::desktop {

namespace {

// Where progress is saved unless --data-dir says otherwise. A Linux desktop
// keeps the XDG folder its players' saves are already in; elsewhere, or with
// no home folder known, SDL's preference path (a phone's app data folder).
std::filesystem::path progress_dir(std::vector<std::string>& log) {
#if defined(__linux__) && !defined(__ANDROID__)
    if (std::filesystem::path xdg = default_data_dir(); !xdg.empty()) return xdg;
#endif
    std::string error;
    std::filesystem::path dir = sdl::preference_path(error);
    if (dir.empty()) log.push_back("SDL gives no folder for saved progress: " + error);
    return dir;
}

}  // namespace

AppOptions app_options(const DesktopOptions& opt, const char* argv0) {
    AppOptions o;
    o.program = "lanebeat";
    o.content = opt.content;
    o.argv0 = argv0;
    o.seed = std::random_device{}();
    o.data_dir = opt.data_dir.empty() ? progress_dir(o.log_lines) : std::filesystem::path(opt.data_dir);
    o.memory_notice = "No home folder was found, so progress will not be saved this time. "
                      "Start the game with --data-dir DIR to choose where it is kept.";
    o.read_only = opt.read_only;
    o.songs = opt.songs;
    // The flag is for this run only: it wins over the saved setting and is not saved.
    if (opt.audio_offset_given) o.audio_offset = opt.audio_offset_ms / 1000.0;
    o.scene = opt.scene;
    return o;
}

std::unique_ptr<sdl::SdlBackend> make_backend(const DesktopOptions& opt, std::string& error) {
    sdl::SdlBackendOptions bo;
    bo.width = opt.width;
    bo.height = opt.height;
    bo.fullscreen = opt.fullscreen;
    bo.renderer = opt.renderer;
    bo.mute = opt.mute;
    bool no_display = false;
    std::unique_ptr<sdl::SdlBackend> backend = sdl::SdlBackend::create(bo, error, no_display);
    if (!backend && no_display)
        error = "no display available (" + error +
                ").\nRun it on a virtual display with `xvfb-run -a lanebeat`, or use `lanebeat-sim` for a headless run.";
    return backend;
}

void run(GameApp& app, sdl::SdlBackend& backend, const DesktopOptions& opt) {
    Engine& engine = app.engine();
    wiring::Autoplay autoplay;
    const std::function<void(Key, bool)> press = [&backend](Key k, bool down) {
        InputEvent e;
        e.type = down ? InputEvent::Type::KeyDown : InputEvent::Type::KeyUp;
        e.key = k;
        backend.push(e);
    };
    // Screenshots by the time since launch, as the runner takes them by its virtual time.
    std::vector<std::pair<double, std::string>> shots = opt.screenshots;
    std::sort(shots.begin(), shots.end());
    size_t next_shot = 0;
    while (!engine.quit_requested()) {
        if (opt.autoplay) autoplay.step(press);
        if (next_shot < shots.size() && engine.real_time >= shots[next_shot].first)
            backend.capture_next_frame(shots[next_shot++].second);
        engine.frame();
    }
    for (; next_shot < shots.size(); ++next_shot)
        log_error("screenshot at " + std::to_string(shots[next_shot].first) + " s was never taken: the game closed first");
}

}  // namespace lb::desktop
