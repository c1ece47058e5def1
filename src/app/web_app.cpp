#include "app/web_app.h"

#include <ctime>

#include "desktop/desktop_services.h"
#include "engine/engine_impl.h"
#include "platform/parse_number.h"
#include "web/page_hooks.h"
#include "web/web_saves.h"
#include "web/web_page.h"

namespace lb::web {

WebOptions read_query() {
    WebOptions o;
    o.mute = query_flag("mute");
    o.autoplay = query_flag("autoplay");
    o.ads = query_value("ads") == "test" ? desktop::AdsMode::Test : desktop::AdsMode::Decline;
    double offset_ms = 0;
    if (parse_number(query_value("audio-offset"), offset_ms)) o.audio_offset_ms = offset_ms;
    parse_number(query_value("scene"), o.scene);
    return o;
}

AppOptions app_options(const WebOptions& opt, WebGame& game) {
    AppOptions o;
    o.content = content_root;
    o.check_content = false;   // the boot bundle; songs arrive when chosen
    o.songs_scan = LibraryScan::Steps;   // no threads
    o.seed = static_cast<uint32_t>(std::time(nullptr));
    o.data_dir = save_root;
    // A second tab of the game reads the progress and saves nothing: both
    // would write the same IndexedDB files. It refuses every write and says
    // so, and the page marks it read-only for as long as it is open.
    static const std::string kReadOnly =
        "Lanebeat is open in another tab of this browser: this one only shows the progress and saves nothing.";
    o.read_only = !first_tab();
    if (o.read_only) o.notice = kReadOnly;
    o.wrap_store = [read_only = o.read_only, &game](std::unique_ptr<KeyValueStore> s, bool persistent,
                                                    const std::function<void(std::string_view)>& log)
        -> std::unique_ptr<KeyValueStore> {
        if (read_only) {
            mark_read_only();
            // The writing tab's latest commits; a damaged journal shows IndexedDB's.
            ReadOnlyStore::Values pending;
            std::string error;
            if (!JournaledStore::parse(journal_text(), pending, error)) pending.clear();
            return std::make_unique<ReadOnlyStore>(
                std::move(s), [&game] { if (game.services) game.services->notify(kReadOnly); }, std::move(pending));
        }
        if (!persistent) return s;
        auto journaled = std::make_unique<JournaledStore>(
            std::move(s), [](const std::string& text) { keep_journal(text); },
            [](uint64_t covers) { sync_saves(covers); });
        // What the last run committed after its last finished sync.
        std::string error;
        if (!journaled->replay(journal_text(), error))
            log("The saves' journal in this browser's local storage is damaged (" + error +
                "); the progress in IndexedDB is used as it is.");
        game.journal = journaled.get();
        return journaled;
    };
    // Replays in the same saved folder: a sync writes its files through
    // whatever it covers of the journal.
    o.save_folder_written = [] { sync_saves(0); };
    // As the desktop's flag: for this run only, over the saved setting.
    if (opt.audio_offset_ms) o.audio_offset = *opt.audio_offset_ms / 1000.0;
    o.scene = opt.scene;
    o.bad_scene_opens_first = true;
    return o;
}

std::unique_ptr<sdl::SdlBackend> make_backend(const WebOptions& opt, std::string& error) {
    sdl::SdlBackendOptions bo;
    bo.mute = opt.mute;
    bo.browser = true;
    bo.touch = touch_screen();
    bo.output_latency = [] { return output_latency(); };
    bo.content_ready = [](std::string_view relative) { return content_ready(relative); };
    bool no_display = false;
    return sdl::SdlBackend::create(bo, error, no_display);
}

}  // namespace lb::web

namespace lb {

void WebGame::frame() {
    if (autoplay_on) {
        sdl::SdlBackend* b = backend;
        autoplay.step([b](Key k, bool down) {
            InputEvent e;
            e.type = down ? InputEvent::Type::KeyDown : InputEvent::Type::KeyUp;
            e.key = k;
            b->push(e);
        });
    }
    app->engine().frame();
}

void WebGame::install_page_hooks() {
    web::PageHooks hooks;
    hooks.backend = backend;
    hooks.state = [this] {
        const wiring::Summary s = wiring::summary();
        return web::GameState{app->engine().active_scene_index(), s.score, s.misses, s.combo, s.coins,
                              services->ads().full_screen_up(), services->banner_up()};
    };
    hooks.saves_synced = [this](uint64_t covers) {
        if (journal) journal->synced(covers);
    };
    web::set_page_hooks(std::move(hooks));
}

}  // namespace lb
