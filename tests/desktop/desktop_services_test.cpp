// The desktop services plugged into a running engine, with the SDL backend
// on the dummy video driver carrying the clicks: the game asks for an ad
// through the platform API, the ad takes the click, and the outcome comes
// back on a later frame through the engine's frame hook.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "desktop/desktop_services.h"
#include "sdl/sdl_backend.h"
#include "headless/app.h"
#include "platform/ads.h"
#include "platform/engine.h"
#include "platform/review.h"
#include "platform/vibration.h"

using namespace lb;
using namespace lb::desktop;
using namespace lb::sdl;

namespace {

struct PauseLog : Component {
    std::vector<bool> seen;
    void on_app_pause(bool p) override { seen.push_back(p); }
};

class DesktopServicesInEngine : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        SdlBackendOptions o;
        o.mute = true;
        std::string error;
        bool no_display = false;
        backend = SdlBackend::create(o, error, no_display);
        ASSERT_TRUE(backend) << error;
        std::vector<InputEvent> drain;
        backend->begin_frame(drain);
        services = std::make_unique<DesktopServices>(*backend, AdsMode::Test);
        services->install();
        pauses = create_object("pauses")->add<PauseLog>();
        app.frame();
    }
    void TearDown() override { services.reset(); }

    // A left click at a canvas point of the 540 x 960 window (scale 0.5).
    void click(Vec2 canvas) {
        for (bool down : {true, false}) {
            SDL_Event e{};
            e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
            e.button.button = SDL_BUTTON_LEFT;
            e.button.x = int(canvas.x * 0.5f);
            e.button.y = int((canvas_height - canvas.y) * 0.5f);
            SDL_PushEvent(&e);
        }
    }
    // What the game would have seen this frame, then the engine's frame.
    std::vector<InputEvent> frame() {
        std::vector<InputEvent> seen;
        backend->begin_frame(seen);
        app.frame();
        return seen;
    }

    headless::App app;
    std::unique_ptr<SdlBackend> backend;
    std::unique_ptr<DesktopServices> services;
    PauseLog* pauses = nullptr;
};

TEST_F(DesktopServicesInEngine, InterstitialThroughThePlatformApi) {
    int closed = 0;
    ads().show_interstitial([&] { ++closed; });
    frame();
    EXPECT_EQ(pauses->seen, std::vector<bool>{true});

    click({540, 400});                // on the ad, not its button: taken, nothing closes
    EXPECT_TRUE(frame().empty());
    EXPECT_EQ(closed, 0);

    click({TestAdOverlay::close_x, TestAdOverlay::close_y});
    EXPECT_TRUE(frame().empty());     // the game never sees the click
    EXPECT_EQ(closed, 1);
    frame();
    EXPECT_EQ(pauses->seen, (std::vector<bool>{true, false}));

    click({540, 400});                // the ad is gone: clicks are the game's again
    EXPECT_EQ(frame().size(), 2u);
}

TEST_F(DesktopServicesInEngine, ReviewFallsBackAndVibrationWithoutAPadIsQuiet) {
    auto review = create_review_client();
    bool failed = false;
    review->request_review_flow([&](std::shared_ptr<ReviewInfo> info, std::optional<std::string> error) {
        failed = !info && error.has_value();
    });
    frame();
    EXPECT_TRUE(failed);
    vibration().vibrate();            // no gamepad on the dummy driver: nothing happens, nothing breaks
    vibration().vibrate_ms(40);
    EXPECT_FALSE(backend->has_gamepad());
}

TEST_F(DesktopServicesInEngine, UninstallPutsTheDoNothingServicesBack) {
    services->uninstall();
    bool called = false;
    ads().show_interstitial([&] { called = true; });
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_FALSE(called);
    EXPECT_TRUE(pauses->seen.empty());
}

// A save that failed is told above any ad (it takes the tap first) and clear
// of the ad's own buttons; the ad stays up underneath.
TEST_F(DesktopServicesInEngine, ASaveFailureIsToldAboveTheAds) {
    ads().show_interstitial([] {});
    frame();
    services->notify_unsaved("Progress not saved: /data/progress.db could not be written (the disk is full).");
    frame();
    const NoticeOverlay& n = services->notice();
    ASSERT_TRUE(n.visible());
    EXPECT_LT(n.center().y + n.size().y / 2, TestAdOverlay::close_y - TestAdOverlay::close_size / 2);
    EXPECT_GT(n.center().y - n.size().y / 2, TestAdOverlay::skip_y + TestAdOverlay::skip_h / 2);
    click(n.center());
    frame();
    EXPECT_FALSE(n.visible());
    EXPECT_TRUE(services->ads().full_screen_up()) << "the tap went to the notice, not the ad";
}

// Without an ad the notice sits under the menus' top row: the coin counter
// (its pill reaches down to 145 units below the top) stays in sight.
TEST_F(DesktopServicesInEngine, ASaveFailureLeavesTheCoinCounterInSight) {
    services->notify_unsaved("Progress not saved: /data/progress.db could not be written (the disk is full).");
    frame();
    const NoticeOverlay& n = services->notice();
    ASSERT_TRUE(n.visible());
    EXPECT_LE(n.center().y + n.size().y / 2, canvas_height - 145);
}

// The notice from opening the store counts only time it is seen with no
// full-screen ad over the game; one about a failed save stays until tapped.
TEST(NoticeOverlayTiming, WaitsToBeSeen) {
    NoticeOverlay open_time, failed;
    open_time.show("Saved progress file /data/progress.db is damaged.");
    failed.show("Progress not saved: /data/progress.db could not be written.", NoticeOverlay::Kind::Persistent);
    double t = 0;
    auto run = [&](double seconds, bool ad_up) {
        for (double end = t + seconds; t < end; t += 0.1) {
            open_time.tick(t, ad_up);
            failed.tick(t, ad_up);
        }
    };
    run(60, true);   // the start screen's interstitial, left up a long while
    EXPECT_TRUE(open_time.visible());
    run(NoticeOverlay::kSeenSeconds - 1, false);
    EXPECT_TRUE(open_time.visible());
    run(2, false);
    EXPECT_FALSE(open_time.visible());
    run(600, false);
    EXPECT_TRUE(failed.visible());
    InputEvent tap;
    tap.position = failed.center();
    EXPECT_TRUE(failed.take_pointer(tap));
    EXPECT_FALSE(failed.visible());
}

}  // namespace
