#include "app/wiring.h"

#include "engine/engine_impl.h"
#include "engine/memory_store.h"
#include "engine/services.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/routine.h"
#include "platform/time.h"
#include "platform/ui.h"

#include "store/sqlite_store.h"

#ifdef LB_HAVE_SCRIPTED
#include "headless/scripted_services.h"
#endif
#ifdef LB_HAVE_SCENES
#include "scenes/build_list.h"
#endif
#ifdef LB_HAVE_GAME
#include "scenes/autoplay.h"
#include "match/game_behaviour.h"
#include "state/game_counter.h"
#endif
#ifdef LB_HAVE_RENDER
#include "sdl/renderer.h"
#endif

namespace lb::wiring {

bool install_headless(Wiring& w, const std::string& data_dir, const std::string& ads_mode, std::string& error) {
    if (!data_dir.empty()) {
        StoreOpenResult r = open_progress_store(data_dir, [](std::string_view line) { log_error(line); });
        w.store = std::move(r.store);
    } else {
        w.store = std::make_unique<MemoryStore>();
    }
    services::set_store(w.store.get());
#ifdef LB_HAVE_SCRIPTED
    auto s = std::make_shared<headless::ScriptedServices>();
    s->install();
    w.services = s;
    set_ads_mode(w, ads_mode);
#else
    (void)ads_mode;
#endif
    (void)error;
    return true;
}

void set_ads_mode(Wiring& w, const std::string& mode) {
#ifdef LB_HAVE_SCRIPTED
    headless::AdMode m;
    if (!headless::parse_ad_mode(mode, m)) return;
    if (auto s = std::static_pointer_cast<headless::ScriptedServices>(w.services)) s->ads.set_mode(m);
#else
    (void)w; (void)mode;
#endif
}

void uninstall(Wiring& w) {
#ifdef LB_HAVE_SCRIPTED
    if (auto s = std::static_pointer_cast<headless::ScriptedServices>(w.services)) s->uninstall();
#endif
    services::set_store(nullptr);
    w.services.reset();
    w.store.reset();
}

namespace {
// Without the game's scenes the runner shows this: a label that counts
// seconds, a spinning square and a routine, enough to see the engine work.
class DemoClock final : public Component {
public:
    Ref<Text> label;
    void on_start() override { start_routine(tick()); }
    void on_update() override { object().transform.rotation += 90 * Time::delta(); }
    Routine tick() {
        for (int s = 0;; ++s) {
            if (Text* t = label.get()) t->set_text("seconds: ", s);
            co_await wait_seconds(1);
        }
    }
};

void build_demo() {
    Object* title = create_object("Title");
    title->transform.position = {540, 1400};
    title->transform.size = {900, 160};
    title->add<Text>()->set_text("Lanebeat engine demo");
    Object* counter = create_object("Counter");
    counter->transform.position = {540, 1200};
    counter->transform.size = {900, 120};
    Text* t = counter->add<Text>();
    Object* square = create_object("Square");
    square->transform.position = {540, 800};
    square->transform.size = {300, 300};
    square->add<Image>()->color = {0.26f, 0.95f, 1, 1};
    square->add<DemoClock>()->label = t;
}
}  // namespace

std::vector<SceneDef> build_list() {
#ifdef LB_HAVE_SCENES
    auto list = game_build_list();
    if (!list.empty()) return list;
#endif
    return {{"Demo", {}, build_demo}};
}

Summary summary() {
    Summary s;
#ifdef LB_HAVE_GAME
    if (auto* gb = find_object_of_type<Game_Behaviour>()) {
        s.score = gb->counted_score;
        s.misses = gb->miss;
        s.combo = gb->combo;
    }
    if (auto* gc = find_object_of_type<Game_Counter>()) {
        if (!find_object_of_type<Game_Behaviour>()) {
            s.score = gc->Score;
            s.misses = gc->Miss;
            s.combo = gc->combo;
        }
        s.coins = gc->Coins;
    }
#endif
    return s;
}

#ifdef LB_HAVE_GAME
Autoplay::Autoplay() : bot_(std::make_shared<AutoplayBot>()) {}
void Autoplay::step(const std::function<void(Key, bool)>& key) {
    std::static_pointer_cast<AutoplayBot>(bot_)->step(key);
}
#else
Autoplay::Autoplay() = default;
void Autoplay::step(const std::function<void(Key, bool)>&) {}
#endif
Autoplay::~Autoplay() = default;

bool screenshot(const DrawList& list, const std::string& file, std::string& error) {
#ifdef LB_HAVE_RENDER
    return render_png(list, 540, 960, file, error);
#else
    (void)list; (void)file;
    error = "this build has no renderer";
    return false;
#endif
}

}  // namespace lb::wiring
