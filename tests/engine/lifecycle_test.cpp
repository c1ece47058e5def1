#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/build_list.h"
#include "engine/engine_impl.h"
#include "headless/app.h"
#include "headless/headless_backend.h"
#include "platform/engine.h"
#include "platform/time.h"
#include "platform/trace.h"

namespace {

std::vector<std::string> g_calls;

struct Probe : lb::Component {
    std::string tag;
    explicit Probe(std::string t) : tag(std::move(t)) {}
    void on_setup() override { g_calls.push_back("setup " + tag); }
    void on_start() override { g_calls.push_back("start " + tag); }
    void on_update() override { g_calls.push_back("update " + tag); }
    void on_fixed_update() override { ++fixed; }
    int fixed = 0;
};

// An interface a component implements, as a listener is.
struct Told {
    virtual void tell() = 0;

protected:
    ~Told() = default;
};
struct Hearer : lb::Component, Told {
    void tell() override {}
};

TEST(Lifecycle, SceneSetupsAllRunBeforeAnyStart) {
    lb::headless::App app;
    g_calls.clear();
    app.set_build_list({{"a", {}, [] {
        lb::create_object("one")->add<Probe>("one");
        auto* two = lb::create_object("two");
        two->add<Probe>("two");
        auto* off = lb::create_object("off");
        off->set_active(false);
        off->add<Probe>("off");
    }}});
    app.load(0);   // switch at the end of this frame
    app.frame();
    std::vector<std::string> want{"setup one", "setup two", "start one", "start two", "update one", "update two"};
    EXPECT_EQ(g_calls, want);
    g_calls.clear();
    lb::find_objects_of_type<Probe>();   // inactive objects are not live
    EXPECT_EQ(lb::find_objects_of_type<Probe>().size(), 2u);
}

TEST(Lifecycle, InactiveObjectSetsUpWhenSwitchedOn) {
    lb::headless::App app;
    g_calls.clear();
    auto* o = lb::create_object("late");
    o->set_active(false);
    o->add<Probe>("late");
    app.frames(3);
    EXPECT_TRUE(g_calls.empty());
    o->set_active(true);
    EXPECT_EQ(g_calls, std::vector<std::string>{"setup late"});
    app.frame();
    EXPECT_EQ(g_calls.back(), "update late");
}

// A component waits to start until it is set up and live, however it gets
// there; each step below comes between two frames, and the starts it lets
// happen come at the next frame, in creation order.
struct StartCase {
    const char* name;
    // The components "a" and "b" (b on a child of a's object, "root"); each
    // step changes something, then one frame runs and its starts are noted.
    std::vector<std::function<void(lb::Object& root, lb::Object& child, Probe& a, Probe& b)>> steps;
    std::vector<std::string> starts;   // per step: the starts of its frame, joined
};

std::vector<StartCase> start_cases() {
    using O = lb::Object;
    using P = Probe;
    const auto nothing = [](O&, O&, P&, P&) {};
    return {
        {"SwitchedOnByItsField",
         {[](O&, O&, P& a, P&) { a.enabled = false; }, nothing, [](O&, O&, P& a, P&) { a.enabled = true; }},
         {"start b", "", "start a"}},
        {"ItsObjectSwitchedOn",
         {[](O& r, O&, P&, P&) { r.set_active(false); }, nothing, [](O& r, O&, P&, P&) { r.set_active(true); }},
         {"", "", "start a,start b"}},
        {"FieldThenObject",
         {[](O& r, O&, P&, P& b) { r.set_active(false); b.enabled = false; }, [](O&, O&, P&, P& b) { b.enabled = true; },
          [](O& r, O&, P&, P&) { r.set_active(true); }},
         {"", "", "start a,start b"}},
        {"ObjectThenFieldLater",
         {[](O&, O& c, P&, P& b) { c.set_active(false); b.enabled = false; }, [](O&, O& c, P&, P&) { c.set_active(true); },
          nothing, [](O&, O&, P&, P& b) { b.enabled = true; }},
         {"start a", "", "", "start b"}},
        {"SwitchedOffAgainBeforeAFrame",
         {[](O&, O&, P& a, P& b) { a.enabled = false; b.enabled = false; },
          [](O&, O&, P& a, P&) { a.enabled = true; a.enabled = false; }, [](O&, O&, P& a, P& b) { b.enabled = true; a.enabled = true; }},
         {"", "", "start a,start b"}},
        {"BothFieldsOnInOneFrameStartInCreationOrder",
         {[](O&, O&, P& a, P& b) { a.enabled = false; b.enabled = false; }, nothing,
          [](O&, O&, P& a, P& b) { b.enabled = true; a.enabled = true; }},
         {"", "", "start a,start b"}},
    };
}

class PendingStart : public ::testing::TestWithParam<StartCase> {};

TEST_P(PendingStart, ComesAtTheFirstFrameItIsSetUpAndLive) {
    lb::headless::App app;
    lb::Object* root = lb::create_object("root");
    lb::Object* child = lb::create_object("child", lb::Layer::World, root);
    Probe* a = root->add<Probe>("a");
    Probe* b = child->add<Probe>("b");
    std::vector<std::string> got;
    for (const auto& step : GetParam().steps) {
        step(*root, *child, *a, *b);
        g_calls.clear();
        app.frame();
        std::string starts;
        for (const std::string& c : g_calls)
            if (c.rfind("start ", 0) == 0) starts += (starts.empty() ? "" : ",") + c;
        got.push_back(starts);
    }
    EXPECT_EQ(got, GetParam().starts);
}

INSTANTIATE_TEST_SUITE_P(Lifecycle, PendingStart, ::testing::ValuesIn(start_cases()),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(Lifecycle, DestroyIsDeferredAndStaleHandlesReadAsAbsent) {
    lb::headless::App app;
    auto* parent = lb::create_object("parent");
    auto* child = lb::create_object("child", lb::Layer::Ui, parent);
    auto* hearer = child->add<Hearer>();
    lb::Ref<lb::Object> pref(parent), cref(child);
    lb::Ref<Hearer> href(hearer);
    lb::Ref<Told> iref(hearer);   // owned through the component it lives on
    lb::destroy(parent);
    EXPECT_TRUE(pref);   // still there until the end of the frame
    EXPECT_EQ(iref.get(), static_cast<Told*>(hearer));
    app.frame();
    EXPECT_FALSE(pref);
    EXPECT_FALSE(cref);
    EXPECT_FALSE(href);
    EXPECT_FALSE(iref);
    // The slot is reused with a new generation; the old handle stays dead.
    auto* again = lb::create_object("again");
    EXPECT_FALSE(pref);
    EXPECT_EQ(lb::resolve(again->handle()), again);
}

TEST(Lifecycle, PersistentObjectsSurviveSceneLoads) {
    lb::headless::App app;
    app.set_build_list({{"a", {}, [] { lb::keep_across_loads(lb::create_object("keeper")); lb::create_object("local"); }},
                        {"b", {}, [] {}}});
    app.load(0);
    app.frame();
    ASSERT_NE(lb::find_object("keeper"), nullptr);
    lb::load_scene(1);
    app.frame();
    EXPECT_EQ(lb::active_scene_index(), 1);
    EXPECT_NE(lb::find_object("keeper"), nullptr);
    EXPECT_EQ(lb::find_object("local"), nullptr);
}

TEST(Lifecycle, FixedStepsFollowGameTime) {
    lb::headless::App app;   // 60 fps: 50 fixed steps per second
    auto* p = lb::create_object("p")->add<Probe>("p");
    app.frame();
    app.run(2.0);
    EXPECT_NEAR(p->fixed, 100, 1);
    lb::Time::set_scale(0);
    const int before = p->fixed;
    app.run(1.0);
    EXPECT_EQ(p->fixed, before);
    lb::Time::set_scale(1);
}

TEST(Lifecycle, AsyncLoadReportsProgressThenSwitches) {
    lb::headless::App app;
    app.set_build_list({{"menu", {}, [] {}},
                        {"song", {"missing/a.ogg", "missing/b.ogg"}, [] { lb::create_object("song-root"); }}});
    app.load(0);
    lb::AsyncLoad load = lb::load_scene_async(1);
    ASSERT_TRUE(load.valid());
    EXPECT_FLOAT_EQ(load.progress(), 0.0f);
    app.frame();
    EXPECT_NEAR(load.progress(), 0.45f, 1e-6);
    EXPECT_FALSE(load.done());
    app.frame();
    EXPECT_TRUE(load.done());
    EXPECT_FLOAT_EQ(load.progress(), 1.0f);
    EXPECT_EQ(lb::active_scene_index(), 1);
    EXPECT_NE(lb::find_object("song-root"), nullptr);
    // Missing clips are reported by name, and the game runs on.
    ASSERT_FALSE(app.error_log().empty());
    EXPECT_NE(app.error_log().front().find("missing/a.ogg"), std::string::npos);
}

// A scene's build may grow the build list (the songs folder's songs join it
// when a scene first asks for them): the build that runs carries on with
// its own state, and the new list is the one used from then on.
TEST(Lifecycle, ABuildThatReplacesTheBuildListCarriesOn) {
    lb::headless::App app;
    // The scene's trace line names it after the build.
    struct Scenes : lb::trace::Sink {
        std::vector<std::string> names;
        void event(std::string_view ev, std::initializer_list<lb::trace::Field> fields) override {
            if (ev != "scene") return;
            for (const auto& f : fields)
                if (f.key == "name") names.emplace_back(f.s);
        }
    } scenes;
    lb::trace::set_sink(&scenes);
    static std::vector<lb::SceneDef> grown;
    const std::string name(64, 'x');   // on the heap: freed with the old list
    const std::string b_name(40, 'b');
    grown = {{"a", {}, [] {}}, {b_name, {}, [] {}}, {"c", {}, [] { lb::create_object("in c"); }}};
    app.set_build_list({{"a", {}, [] {}},
                        {b_name, {}, [name] {
                             lb::set_build_list(grown);
                             lb::create_object(name);   // the lambda's own copy, after the old list went
                         }}});
    app.load(0);
    app.frame();
    lb::load_scene(1);
    app.frame();
    EXPECT_NE(lb::find_object(name), nullptr);
    lb::load_scene(2);
    app.frame();
    EXPECT_NE(lb::find_object("in c"), nullptr);
    lb::trace::set_sink(nullptr);
    EXPECT_EQ(scenes.names, (std::vector<std::string>{"a", b_name, "c"}));
}

TEST(Lifecycle, LoadingAnUnknownSceneIsReported) {
    lb::headless::App app;
    app.set_build_list({{"only", {}, [] {}}});
    lb::load_scene(7);
    app.frame();
    ASSERT_EQ(app.error_log().size(), 1u);
    EXPECT_NE(app.error_log()[0].find("7"), std::string::npos);
}

}  // namespace

// A backend whose clock can be made to jump, as a frame that decodes a new
// scene's pictures does.
class JumpClock final : public lb::Backend {
public:
    lb::RuntimePlatform platform() const override { return lb::RuntimePlatform::Headless; }
    double now() override { return inner.now() + jumped; }
    void begin_frame(std::vector<lb::InputEvent>& events) override { inner.begin_frame(events); }
    void present(const lb::DrawList& list) override { inner.present(list); }
    void start_audio(lb::Mixer& mixer) override { inner.start_audio(mixer); }
    void end_frame_audio(lb::Mixer& mixer) override { inner.end_frame_audio(mixer); }
    int audio_rate() const override { return inner.audio_rate(); }
    bool audio_realtime() const override { return true; }   // a real clock, as a device has
    lb::ContentBytes read_content(std::string_view path, lb::ContentKind kind) override {
        return inner.read_content(path, kind);
    }
    void open_url(std::string_view url) override { inner.open_url(url); }
    lb::headless::HeadlessBackend inner;
    double jumped = 0;
};

TEST(Lifecycle, ALongFrameRightAfterASceneSwitchIsNoGameTime) {
    JumpClock clock;
    lb::Engine engine(clock, {});
    engine.set_build_list({{"menu", {}, [] {}}, {"song", {}, [] {}}});
    engine.start(0);
    for (int i = 0; i < 5; ++i) engine.frame();

    // In play, a long frame still counts (up to the cap).
    double before = engine.game_time;
    clock.jumped += 0.3;
    engine.frame();
    EXPECT_NEAR(engine.game_time - before, 0.1, 1e-6);

    // Switching: the switch frame and the first frame of the new scene take
    // long; the count-in that starts there does not lose that time.
    lb::load_scene(1);
    engine.frame();                       // switches at its end
    before = engine.game_time;
    for (int i = 0; i < 2; ++i) {
        clock.jumped += 0.3;
        engine.frame();
    }
    EXPECT_NEAR(engine.game_time - before, 2.0 / 60.0, 1e-6);
    before = engine.game_time;
    engine.frame();                       // and play goes on at the frame rate
    EXPECT_NEAR(engine.game_time - before, 1.0 / 60.0, 1e-6);
}
