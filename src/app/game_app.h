// The game put together for one run, the same for every entry point: saved
// progress, the platform's backend, the engine, the platform's services, the
// songs folder and the build list, opened in that order from the options and
// torn down by the destructor in the reverse one, whichever way the run ends.
//
//   GameApp::Platform p{make_backend, make_services};
//   AppError error;
//   auto app = GameApp::open(options, p, error);
//   if (!app) return report(error);
//   while (!app->engine().quit_requested()) app->engine().frame();
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/backend.h"
#include "engine/services.h"
#include "platform/save_folder.h"
#include "platform/store.h"
#include "scenes/song_library.h"

namespace lb {

class Engine;

struct AppOptions {
    std::string program = "lanebeat";     // names the binary in warnings
    // The content folder; empty: the installed one or the build tree's,
    // found from `argv0`. A given folder that is not content fails the open,
    // the default one only warns (the game then shows what it has).
    std::string content;
    const char* argv0 = nullptr;
    bool check_content = true;            // false: the platform brings its own (the browser's bundle)
    uint32_t seed = 1;
    bool echo_logs = true;                // log lines to stderr too
    // Saved progress: the SQLite store in this folder; empty: memory only,
    // and `memory_notice`, when set, tells the player why nothing is saved.
    std::filesystem::path data_dir;
    std::string memory_notice;
    bool read_only = false;               // read the saves, write nothing
    // Wraps the store opened from `data_dir` (the browser journals each
    // commit, or refuses every write in a second tab); `persistent`: it is
    // kept in a file. What it logs waits for the engine.
    std::function<std::unique_ptr<KeyValueStore>(std::unique_ptr<KeyValueStore> store, bool persistent,
                                                 const std::function<void(std::string_view)>& log)>
        wrap_store;
    std::string notice;                   // shown at start instead of the store's own notice
    std::vector<std::string> log_lines;   // what the entry point found before the engine, logged once it runs
    std::string songs;                    // the imported songs folder; empty: DATA_DIR/songs
    // How the songs folder is read: on a worker beside the menus, all before
    // the first frame (the runner: its traces never depend on a thread), or
    // a few folders a frame (no threads).
    LibraryScan songs_scan = LibraryScan::Background;
    std::optional<double> audio_offset;   // seconds, this run only, over the saved setting
    int scene = 0;                        // build index to open first
    // The scene to open first worked out once the build list is there (a
    // replay's); -1 with the error fails the open as a bad option.
    std::function<int(std::string& error)> first_scene;
    // After each change to the files beside the progress (replays): the
    // browser writes its saved folder through.
    std::function<void()> save_folder_written;
    bool bad_scene_opens_first = false;   // out of range: open scene 0 instead of failing
};

// Why an open failed: one line, and the exit status it means.
struct AppError {
    enum class Kind { None, BadOption, AlreadyRunning, Platform } kind = Kind::None;
    std::string message;
    int exit_status() const { return kind == Kind::BadOption ? 2 : 1; }
};

class GameApp {
public:
    struct Platform {
        // Made after the saves are open, so a second copy stops before any
        // window; null with `error` set when the platform cannot start.
        std::function<std::unique_ptr<Backend>(std::string& error)> make_backend;
        // Made and installed once the engine runs.
        std::function<std::unique_ptr<PlatformServices>(Backend&)> make_services;
    };

    static std::unique_ptr<GameApp> open(const AppOptions& options, const Platform& platform, AppError& error);
    ~GameApp();
    GameApp(const GameApp&) = delete;
    GameApp& operator=(const GameApp&) = delete;

    Engine& engine() { return *engine_; }
    Backend& backend() { return *backend_; }
    PlatformServices& services() { return *services_; }
    KeyValueStore& store() { return *store_; }

private:
    GameApp() = default;
    bool open_store(const AppOptions& options, AppError& error);
    bool open_engine(const AppOptions& options, const Platform& platform, AppError& error);
    bool open_scenes(const AppOptions& options, AppError& error);

    // Declared in opening order: the destructor runs them backwards.
    std::vector<std::string> early_lines_;   // logged before the engine existed
    std::string store_notice_;
    std::unique_ptr<KeyValueStore> store_;
    std::unique_ptr<SaveFolder> folder_;     // replays beside the progress, when it is saved
    std::unique_ptr<Backend> backend_;
    std::unique_ptr<Engine> engine_;
    std::unique_ptr<PlatformServices> services_;
};

}  // namespace lb
