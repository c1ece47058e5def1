/*
 * Opens the game in three stages, store, engine and scenes; a stage that fails fills AppError,
 * open() returns null and the destructor undoes whatever was built. The store comes up before the
 * engine exists, so its log lines collect in early_lines_ and its notice in store_notice_ until
 * open_engine() can deliver them. The parts reach each other through callbacks and registered raw
 * pointers, which is why the order of set-up and teardown matters.
 */
#include "app/game_app.h"

#include <cstdio>
#include <random>

#include "app/install_paths.h"
#include "app/wiring.h"
#include "engine/engine_impl.h"
#include "engine/memory_store.h"
#include "platform/audio.h"
#include "platform/log.h"
#include "store/file_folder.h"
#include "store/sqlite_store.h"

namespace lb {

namespace {

// An empty path with `error` set means failure; a default folder with a problem is still returned,
// after a warning. The caller tells the cases apart by error.kind, not by the path.
std::filesystem::path content_folder(const AppOptions& o, AppError& error) {
    const std::filesystem::path dir =
        o.content.empty() ? wiring::default_content_dir(o.argv0 ? o.argv0 : "") : std::filesystem::path(o.content);
    if (!o.check_content) return dir;
    if (const std::string problem = wiring::content_dir_problem(dir); !problem.empty()) {
        if (!o.content.empty()) {
            error = {AppError::Kind::BadOption, "option --content: " + problem};
            return {};
        }
        std::fprintf(stderr, "%s: warning: %s (build the content first, or pass --content DIR)\n", o.program.c_str(),
                     problem.c_str());
    }
    return dir;
}

}  // namespace

std::unique_ptr<GameApp> GameApp::open(const AppOptions& options, const Platform& platform, AppError& error) {
    // Cleared first because open_engine() judges content_folder() by error.kind: an error left
    // from an earlier call would stop a good open.
    error = {};
    if (!options.songs.empty() && !std::filesystem::is_directory(options.songs)) {
        error = {AppError::Kind::BadOption, "option --songs: " + options.songs + " is not a folder"};
        return nullptr;
    }
    std::unique_ptr<GameApp> app(new GameApp());
    if (!app->open_store(options, error) || !app->open_engine(options, platform, error) ||
        !app->open_scenes(options, error))
        return nullptr;
    return app;
}

// Saved progress before the backend: a second copy of the game on the same
// data folder stops before it opens a window. Lines logged here wait for the engine.
bool GameApp::open_store(const AppOptions& o, AppError& error) {
    early_lines_ = o.log_lines;
    const auto early = [this](std::string_view line) { early_lines_.emplace_back(line); };
    if (o.data_dir.empty()) {
        store_ = std::make_unique<MemoryStore>();
        store_notice_ = o.memory_notice;
        if (!store_notice_.empty()) early(store_notice_);
    } else {
        StoreOpenOptions so;
        so.read_only = o.read_only;
        so.on_unsaved = [this](std::string_view line) {
            // services_ stays null until open_engine() makes it, so a report before that is not
            // shown to the player.
            if (services_) services_->notify_unsaved(std::string(line));
        };
        // Once the engine runs the store's lines go straight to its log.
        StoreOpenResult r = open_progress_store(
            o.data_dir,
            [this, early](std::string_view line) { engine_ ? log_error(line) : early(line); }, std::move(so));
        if (r.already_running) {
            error = {AppError::Kind::AlreadyRunning, r.problem};
            return false;
        }
        store_ = o.wrap_store ? o.wrap_store(std::move(r.store), r.persistent, early) : std::move(r.store);
        // Replays are kept only where the progress is: never from a copy that saves nothing.
        if (r.persistent && !o.read_only) folder_ = std::make_unique<FileSaveFolder>(o.data_dir, o.save_folder_written);
        store_notice_ = r.problem;
    }
    if (!o.notice.empty()) store_notice_ = o.notice;
    return true;
}

bool GameApp::open_engine(const AppOptions& o, const Platform& platform, AppError& error) {
    EngineOptions eo;
    // Settled before the backend is made, so a bad --content fails without opening a window.
    eo.content_dir = content_folder(o, error);
    if (error.kind != AppError::Kind::None) return false;
    eo.seed = o.seed;
    eo.echo_logs = o.echo_logs;
    std::string why;
    backend_ = platform.make_backend(why);
    if (!backend_) {
        error = {AppError::Kind::Platform, why};
        return false;
    }
    engine_ = std::make_unique<Engine>(*backend_, eo);
    for (const std::string& line : early_lines_) log_error(line);
    early_lines_.clear();
    // These are raw pointers: the app keeps ownership, and the destructor clears them before the
    // store goes. folder_ is null when replays are not kept.
    services::set_store(store_.get());
    services::set_save_folder(folder_.get());
    if (o.audio_offset) fix_audio_offset(*o.audio_offset);
    services_ = platform.make_services(*backend_);
    services_->install();
    if (!store_notice_.empty()) services_->notify(store_notice_);
    return true;
}

bool GameApp::open_scenes(const AppOptions& o, AppError& error) {
    set_imported_songs_dir(!o.songs.empty()      ? std::filesystem::path(o.songs)
                           : !o.data_dir.empty() ? o.data_dir / "songs"
                                                 : std::filesystem::path());
    song_library().open(imported_songs_dir(), song_index_file(o.data_dir), o.songs_scan);
    if (o.scene == 0 && !o.first_scene) backend_->prefetch_pictures(wiring::launch_pictures());
    engine_->set_build_list(wiring::build_list());
    int scene = o.scene;
    // The first list may lack imported songs still being scanned. With 12 scenes listed, scene 14
    // waits for the scan and a new list, and opens if that list has at least 15; scene 3 starts
    // without waiting.
    if (o.first_scene || scene >= engine_->scene_count()) {
        // A replay or one of the songs folder's scenes: wait for the scan.
        song_library().finish();
        engine_->set_build_list(wiring::build_list());
    }
    if (o.first_scene) {
        std::string why;
        scene = o.first_scene(why);
        // A negative answer fails here, before bad_scene_opens_first is consulted; an index past
        // the end goes on to the range check below.
        if (scene < 0) {
            error = {AppError::Kind::BadOption, why};
            return false;
        }
    }
    if (scene < 0 || scene >= engine_->scene_count()) {
        if (!o.bad_scene_opens_first) {
            error = {AppError::Kind::BadOption, "option --scene " + std::to_string(scene) +
                                                    " is outside the build list (0 to " +
                                                    std::to_string(engine_->scene_count() - 1) + ")"};
            return false;
        }
        scene = 0;
    }
    engine_->start(scene);
    return true;
}

GameApp::~GameApp() {
    song_library().close();   // its worker stops before anything it reports to goes
    if (services_) services_->uninstall();
    services_.reset();
    // An open that failed early leaves some members null. Without an engine this app registered no
    // store or folder, so there is nothing to clear.
    if (engine_) {
        services::set_store(nullptr);
        services::set_save_folder(nullptr);
    }
    engine_.reset();   // stops the backend's audio before the mixer goes
    backend_.reset();
    // engine_ and services_ are already null here, so a line the store logs while closing goes to
    // early_lines_, which is still alive as a member.
    store_.reset();
}

}  // namespace lb
