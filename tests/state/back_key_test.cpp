// The back key quits from any screen on Android only. The headless app
// always reports the headless platform, so this runs the engine on a
// backend that says it is a phone.
#include <gtest/gtest.h>

#include "engine/engine_impl.h"
#include "headless/headless_backend.h"
#include "platform/engine.h"
#include "state/music_controller.h"

namespace {

// Each override except platform() forwards to inner, so the engine runs on ordinary headless
// services and differs only in the platform it reads.
class PhoneBackend final : public lb::Backend {
public:
    explicit PhoneBackend(lb::RuntimePlatform p) : platform_(p) {}
    lb::RuntimePlatform platform() const override { return platform_; }
    double now() override { return inner.now(); }
    void begin_frame(std::vector<lb::InputEvent>& events) override { inner.begin_frame(events); }
    void present(const lb::DrawList& list) override { inner.present(list); }
    void start_audio(lb::Mixer& mixer) override { inner.start_audio(mixer); }
    void end_frame_audio(lb::Mixer& mixer) override { inner.end_frame_audio(mixer); }
    int audio_rate() const override { return inner.audio_rate(); }
    lb::ContentBytes read_content(std::string_view path, lb::ContentKind kind) override {
        return inner.read_content(path, kind);
    }
    void open_url(std::string_view url) override { inner.open_url(url); }
    void quit() override { inner.quit(); }

    // Only queues the event on inner. The engine collects input through begin_frame, so a test
    // must run frames after this call before it can expect an effect.
    void key(lb::Key k, bool down) {
        lb::InputEvent e;
        e.type = down ? lb::InputEvent::Type::KeyDown : lb::InputEvent::Type::KeyUp;
        e.key = k;
        inner.push(e);
    }
    lb::headless::HeadlessBackend inner;

private:
    lb::RuntimePlatform platform_;
};

// One row of the suite: press key on platform, then compare quit_requested() with quits. The name
// becomes the gtest suffix, so it must be unique and free of spaces.
struct Case {
    const char* name;
    lb::RuntimePlatform platform;
    lb::Key key;
    bool quits;
};

class BackKeyTest : public ::testing::TestWithParam<Case> {};

// A menu scene and a song scene, the controller living in the first.
TEST_P(BackKeyTest, QuitsOnlyOnAndroidFromAnyScreen) {
    const Case c = GetParam();
    for (int screen : {0, 1}) {
        // A fresh backend and engine per screen keep a quit request from the first pass out of the
        // second. The backend is declared first so that it is destroyed after the engine using it.
        PhoneBackend backend(c.platform);
        lb::Engine engine(backend, lb::EngineOptions{});
        engine.set_build_list({{"start", {}, [] { lb::create_object("Music_Controller")->add<Music_Controller>(); }},
                               {"song", {}, [] { lb::create_object("lanes"); }}});
        engine.start(0);
        engine.frame();
        // Scene 1 creates no controller of its own, so the Android row passes here only if the one
        // from scene 0 survives the load and still handles the key.
        if (screen == 1) {
            engine.load_scene(1);
            engine.frame();
            engine.frame();
            ASSERT_EQ(engine.active_scene_index(), 1);
        }
        // Rules out a quit caused by start-up or the scene load, so the later result can be put
        // down to the key.
        ASSERT_FALSE(engine.quit_requested());
        backend.key(c.key, true);
        for (int i = 0; i < 6; ++i) engine.frame();   // long enough for a fixed step
        EXPECT_EQ(engine.quit_requested(), c.quits) << "screen " << screen;
    }
}

// The Pause row shows that the key matters, and the two Escape rows off Android show that the
// platform does.
INSTANTIATE_TEST_SUITE_P(Platforms, BackKeyTest,
                         ::testing::Values(Case{"AndroidBackKeyQuits", lb::RuntimePlatform::Android, lb::Key::Escape, true},
                                           Case{"AndroidOtherKeyStays", lb::RuntimePlatform::Android, lb::Key::Pause, false},
                                           Case{"LinuxEscapeStays", lb::RuntimePlatform::LinuxDesktop, lb::Key::Escape, false},
                                           Case{"IPhoneEscapeStays", lb::RuntimePlatform::IPhone, lb::Key::Escape, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
