// lanebeat: the desktop game. Opens the game on the SDL2 backend with the
// desktop services and the saved-progress file, then runs frames until the
// window closes.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "app/desktop_app.h"
#include "app/game_app.h"
#include "desktop/desktop_services.h"
#include "scenes/song_library.h"
#include "sdl/sdl_services.h"

using namespace lb;

namespace {

// Gives status 2 and the same hint to a bad option, whether the parser, --list-songs or the
// opening of the game finds it.
int usage_error(const std::string& message) {
    std::fprintf(stderr, "lanebeat: %s\nTry 'lanebeat --help'.\n", message.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
#if defined(__GLIBC__)
    // Picture and music threads would each keep a heap of their own that
    // never shrinks back; one shared heap returns what they free.
    mallopt(M_ARENA_MAX, 1);
#endif
    desktop::DesktopOptions opt;
    std::string error;
    if (!desktop::parse_desktop_options(argc, argv, opt, error)) return usage_error(error);
    // --help and --list-songs both return before the platform below is set up, so neither makes a
    // backend.
    if (opt.help) {
        std::fputs(desktop::desktop_usage().c_str(), stdout);
        return 0;
    }
    if (opt.list_songs) {
        const AppOptions o = desktop::app_options(opt, argv[0]);
        // --songs wins over the `songs` folder in the data folder. With neither the path stays
        // empty, and the error asks for --songs instead of naming a folder.
        const std::filesystem::path songs = !o.songs.empty() ? std::filesystem::path(o.songs)
                                            : !o.data_dir.empty() ? o.data_dir / "songs"
                                                                  : std::filesystem::path();
        if (songs.empty() || !std::filesystem::is_directory(songs))
            return usage_error("option --list-songs: no songs folder " +
                               (songs.empty() ? std::string("(give --songs DIR)") : songs.string()));
        print_song_list(songs, o.data_dir, stdout);
        return 0;
    }
    // Ownership of the backend leaves with the returned `b`; this pointer only keeps its concrete
    // type for the services and for run(). The first lambda must therefore be called before the
    // second, and the pointer must not be used once the backend's owner is gone.
    sdl::SdlBackend* backend = nullptr;
    const GameApp::Platform platform{
        [&](std::string& why) {
            auto b = desktop::make_backend(opt, why);
            backend = b.get();
            return b;
        },
        [&](Backend&) { return std::make_unique<desktop::DesktopServices>(*backend, opt.ads); }};
    AppError failure;
    std::unique_ptr<GameApp> app = GameApp::open(desktop::app_options(opt, argv[0]), platform, failure);
    if (!app) {
        if (failure.kind == AppError::Kind::BadOption) return usage_error(failure.message);
        if (failure.kind == AppError::Kind::AlreadyRunning)
            failure.message += " Or start this one with --read-only to play without saving.";
        std::fprintf(stderr, "lanebeat: %s\n", failure.message.c_str());
        // && keeps the box to this one kind of failure. The extra line on stderr appears only when
        // the box could not be shown.
        if (failure.kind == AppError::Kind::AlreadyRunning &&
            !sdl::show_error_box("Lanebeat is already running", failure.message))
            std::fprintf(stderr, "lanebeat: (no display to show this message on)\n");
        return failure.exit_status();
    }
    desktop::run(*app, *backend, opt);
    return 0;
}
