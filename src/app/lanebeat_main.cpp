// lanebeat: the desktop game. Wires the SDL2 backend, the desktop services,
// the saved-progress file and the build list, then runs frames until the
// window closes.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/install_paths.h"
#include "app/wiring.h"
#include "desktop/data_dir.h"
#include "desktop/desktop_options.h"
#include "desktop/desktop_services.h"
#include "sdl/sdl_backend.h"
#include "sdl/sdl_services.h"
#include "store/sqlite_store.h"
#include "engine/build_list.h"
#include "engine/engine_impl.h"
#include "engine/memory_store.h"
#include "engine/services.h"
#include "platform/audio.h"
#include "platform/log.h"

using namespace lb;

namespace {

// Where progress is saved unless --data-dir says otherwise. A Linux desktop
// keeps the XDG folder its players' saves are already in; elsewhere, or with
// no home folder known, SDL's preference path (a phone's app data folder).
std::filesystem::path progress_dir(const ErrorSink& log) {
#if defined(__linux__) && !defined(__ANDROID__)
    if (std::filesystem::path xdg = default_data_dir(); !xdg.empty()) return xdg;
#endif
    std::string error;
    std::filesystem::path dir = sdl::preference_path(error);
    if (dir.empty()) log("SDL gives no folder for saved progress: " + error);
    return dir;
}

int usage_error(const std::string& message) {
    std::fprintf(stderr, "lanebeat: %s\nTry 'lanebeat --help'.\n", message.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    desktop::DesktopOptions opt;
    std::string error;
    if (!desktop::parse_desktop_options(argc, argv, opt, error)) return usage_error(error);
    if (opt.help) {
        std::fputs(desktop::desktop_usage().c_str(), stdout);
        return 0;
    }

    const std::filesystem::path content =
        opt.content.empty() ? wiring::default_content_dir(argv[0]) : std::filesystem::path(opt.content);
    if (const std::string problem = wiring::content_dir_problem(content); !problem.empty()) {
        if (!opt.content.empty()) return usage_error("option --content: " + problem);
        std::fprintf(stderr, "lanebeat: warning: %s (build the content first, or pass --content DIR)\n",
                     problem.c_str());
    }

    // Saved progress before any window: a second copy of the game on the same
    // data folder stops here. Lines from before the engine exists wait for it.
    struct EarlyLog {
        bool engine_up = false;
        std::vector<std::string> lines;
    } early;
    desktop::DesktopServices* notices = nullptr;   // set once the services exist
    ErrorSink to_log = [&early](std::string_view line) {
        if (early.engine_up) log_error(line);
        else early.lines.emplace_back(line);
    };
    // Declared before the engine so that it outlives every component.
    std::unique_ptr<KeyValueStore> store;
    std::string problem;
    const std::filesystem::path data_dir =
        opt.data_dir.empty() ? progress_dir(to_log) : std::filesystem::path(opt.data_dir);
    if (data_dir.empty()) {
        store = std::make_unique<MemoryStore>();
        problem = "No home folder was found, so progress will not be saved this time. "
                  "Start the game with --data-dir DIR to choose where it is kept.";
        to_log(problem);
    } else {
        StoreOpenOptions so;
        so.read_only = opt.read_only;
        so.on_unsaved = [&notices](std::string_view line) {
            if (notices) notices->notify_unsaved(std::string(line));
        };
        StoreOpenResult r = open_progress_store(data_dir, to_log, std::move(so));
        if (r.already_running) {
            const std::string text = r.problem + " Or start this one with --read-only to play without saving.";
            std::fprintf(stderr, "lanebeat: %s\n", text.c_str());
            if (!sdl::show_error_box("Lanebeat is already running", text))
                std::fprintf(stderr, "lanebeat: (no display to show this message on)\n");
            return 1;
        }
        store = std::move(r.store);
        problem = r.problem;
    }

    sdl::SdlBackendOptions bo;
    bo.width = opt.width;
    bo.height = opt.height;
    bo.fullscreen = opt.fullscreen;
    bo.mute = opt.mute;
    bool no_display = false;
    std::unique_ptr<sdl::SdlBackend> backend = sdl::SdlBackend::create(bo, error, no_display);
    if (!backend) {
        if (no_display) {
            std::fprintf(stderr,
                         "lanebeat: no display available (%s).\n"
                         "Run it on a virtual display with `xvfb-run -a lanebeat`, or use `lanebeat-sim` "
                         "for a headless run.\n",
                         error.c_str());
        } else {
            std::fprintf(stderr, "lanebeat: %s\n", error.c_str());
        }
        return 1;
    }

    EngineOptions eo;
    eo.content_dir = content;
    eo.seed = std::random_device{}();
    eo.echo_logs = true;
    Engine engine(*backend, eo);
    early.engine_up = true;
    for (const std::string& line : early.lines) log_error(line);
    services::set_store(store.get());
    // The flag is for this run only: it wins over the saved setting and is not saved.
    if (opt.audio_offset_given) fix_audio_offset(opt.audio_offset_ms / 1000.0);
    // The mixer belongs to the engine: the audio thread stops before it goes.
    struct AudioStop {
        sdl::SdlBackend& backend;
        ~AudioStop() { backend.stop_audio(); }
    } audio_stop{*backend};

    desktop::DesktopServices platform_services(*backend, opt.ads);
    platform_services.install();
    notices = &platform_services;
    if (!problem.empty()) platform_services.notify(problem);

    if (!opt.songs.empty() && !std::filesystem::is_directory(opt.songs)) {
        platform_services.uninstall();
        return usage_error("option --songs: " + opt.songs + " is not a folder");
    }
    set_imported_songs_dir(!opt.songs.empty()    ? std::filesystem::path(opt.songs)
                           : !data_dir.empty() ? data_dir / "songs"
                                               : std::filesystem::path());
    engine.set_build_list(wiring::build_list());
    if (opt.scene >= engine.scene_count()) {
        notices = nullptr;
        platform_services.uninstall();
        services::set_store(nullptr);
        return usage_error("option --scene " + std::to_string(opt.scene) + " is outside the build list (0 to " +
                           std::to_string(engine.scene_count() - 1) + ")");
    }

    wiring::Autoplay autoplay;
    engine.start(opt.scene);
    sdl::SdlBackend* b = backend.get();
    const std::function<void(Key, bool)> press = [b](Key k, bool down) {
        InputEvent e;
        e.type = down ? InputEvent::Type::KeyDown : InputEvent::Type::KeyUp;
        e.key = k;
        b->push(e);
    };
    // Screenshots by the time since launch, as the runner takes them by its virtual time.
    std::vector<std::pair<double, std::string>> shots = opt.screenshots;
    std::sort(shots.begin(), shots.end());
    size_t next_shot = 0;
    while (!engine.quit_requested()) {
        if (opt.autoplay) autoplay.step(press);
        if (next_shot < shots.size() && engine.real_time >= shots[next_shot].first)
            backend->capture_next_frame(shots[next_shot++].second);
        engine.frame();
    }
    for (; next_shot < shots.size(); ++next_shot)
        log_error("screenshot at " + std::to_string(shots[next_shot].first) + " s was never taken: the game closed first");

    notices = nullptr;
    platform_services.uninstall();
    services::set_store(nullptr);
    return 0;
}
