/*
 * Sets up and tears down the store and scripted services for a run without a screen, and gives
 * callers narrow access to the game's scenes, bot and results. install_headless() fills a Wiring
 * and registers its store globally by raw pointer, so the Wiring must stay alive until uninstall()
 * has run. summary() reads whatever game objects exist at the moment of the call.
 */
#include "app/wiring.h"

#include "engine/engine_impl.h"
#include "engine/memory_store.h"
#include "engine/services.h"
#include "platform/engine.h"
#include "platform/log.h"

#include "store/sqlite_store.h"

#include "headless/scripted_services.h"
#include "match/game_behaviour.h"
#include "scenes/autoplay.h"
#include "scenes/build_list.h"
#include "sdl/renderer.h"
#include "state/game_counter.h"

namespace lb::wiring {

// Defined here, where ScriptedServices is a complete type; the header only forward-declares it,
// and unique_ptr needs the full type to delete it.
Wiring::Wiring() = default;
Wiring::~Wiring() = default;

bool install_headless(Wiring& w, const std::string& data_dir, const std::string& ads_mode, std::string& error) {
    if (!data_dir.empty()) {
        // No screen here: what the player would be shown goes to the log.
        StoreOpenOptions so;
        so.on_unsaved = [](std::string_view line) { log_error(line); };
        StoreOpenResult r = open_progress_store(data_dir, [](std::string_view line) { log_error(line); }, std::move(so));
        // Checked before anything is registered, so a failed install leaves w and the global store
        // as they were.
        if (r.already_running) {
            error = r.problem;
            return false;
        }
        w.store = std::move(r.store);
    } else {
        w.store = std::make_unique<MemoryStore>();
    }
    services::set_store(w.store.get());
    w.services = std::make_unique<headless::ScriptedServices>();
    w.services->install();
    // Has to come after w.services is created, since without services the mode is dropped.
    set_ads_mode(w, ads_mode);
    return true;
}

void set_ads_mode(Wiring& w, const std::string& mode) {
    headless::AdMode m;
    // An unknown mode name leaves the current mode in place.
    if (!headless::parse_ad_mode(mode, m)) return;
    if (w.services) w.services->ads.set_mode(m);
}

void uninstall(Wiring& w) {
    if (w.services) w.services->uninstall();
    // The global pointer is cleared before the store it points to is destroyed.
    services::set_store(nullptr);
    w.services.reset();
    w.store.reset();
}

std::vector<SceneDef> build_list() { return game_build_list(); }

Summary summary() {
    Summary s;
    if (auto* gb = find_object_of_type<Game_Behaviour>()) {
        s.score = gb->counted_score;
        s.misses = gb->miss;
        s.combo = gb->combo;
    }
    if (auto* gc = find_object_of_type<Game_Counter>()) {
        // Game_Behaviour's figures win when both objects exist; coins come from Game_Counter in
        // either case. With neither, the summary is all zeros.
        if (!find_object_of_type<Game_Behaviour>()) {
            s.score = gc->Score;
            s.misses = gc->Miss;
            s.combo = gc->combo;
        }
        s.coins = gc->Coins;
    }
    return s;
}

Autoplay::Autoplay() : bot_(std::make_unique<AutoplayBot>()) {}
void Autoplay::step(const std::function<void(Key, bool)>& key) { bot_->step(key); }
Autoplay::~Autoplay() = default;

bool screenshot(const DrawList& list, const std::string& file, std::string& error) {
    return render_png(list, 540, 960, file, error);
}

}  // namespace lb::wiring
