// The desktop's stand-in ads: what a player's taps and the clock do to the
// interstitial, the rewarded video and the banner; that outcomes reach the
// game only through the main-thread queue; and that decline mode stays
// silent.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desktop/desktop_services.h"
#include "headless/app.h"
#include "platform/engine.h"

using namespace lb;
using namespace lb::desktop;
using namespace lb::sdl;
using Kind = TestAdOverlay::Kind;

namespace {

// Keeps every pause and resume notice in order. Tests compare the whole list, so a notice that is
// missing, repeated or out of order fails.
struct PauseLog : Component {
    std::vector<bool> seen;
    void on_app_pause(bool p) override { seen.push_back(p); }
};

// Drives the ads without a window or a real clock: the tests put taps straight into the overlay
// and move the time by hand. The ads get the overlay, the queue and a clock that reads `now`, and
// members are built in the order they are declared, so those three must stay above `ads`. The app
// comes first because the constructor's body creates an object in it.
class TestAdsFlow : public ::testing::Test {
protected:
    explicit TestAdsFlow(AdsMode mode = AdsMode::Test) : ads(mode, overlay, queue, [this] { return now; }) {
        pauses = create_object("pauses")->add<PauseLog>();
        app.frame();
    }

    // A tap: press and release at the same canvas point.
    void tap(Vec2 p) {
        InputEvent down;
        down.type = InputEvent::Type::PointerDown;
        down.position = p;
        // The overlay must take the press, so tap() suits only points that an ad covers. A failed
        // ASSERT leaves this helper, not the test that called it.
        ASSERT_TRUE(overlay.take_pointer(down));
        InputEvent up = down;
        up.type = InputEvent::Type::PointerUp;
        overlay.pointer_up(up);
    }
    // One frame of the service: the hook's work, then the engine's frame.
    void frame() {
        // The order matters: step() notices what the clock has brought about, and the queue then
        // delivers it, so a video that has just run out is reported within the same call.
        ads.step();
        queue.run();
        app.frame();
    }

    headless::App app;
    // Seconds, changed only by the tests. Starting at 100 keeps the clock's reading apart from the
    // time an ad has been up.
    double now = 100;
    TestAdOverlay overlay;
    CallbackQueue queue;
    TestAds ads;
    PauseLog* pauses = nullptr;
};

constexpr Vec2 kClose{TestAdOverlay::close_x, TestAdOverlay::close_y};
constexpr Vec2 kSkip{TestAdOverlay::skip_x, TestAdOverlay::skip_y};

TEST_F(TestAdsFlow, InterstitialClosesOnlyFromItsCloseButton) {
    int closed = 0;
    ads.show_interstitial([&] { ++closed; });
    EXPECT_EQ(overlay.showing(), Kind::Interstitial);
    frame();
    EXPECT_EQ(pauses->seen, std::vector<bool>{true});   // the app went to the background

    tap({540, 960});                                   // the picture itself
    // A press on the button that is let go elsewhere must not close the ad: both halves of the tap
    // have to land on it.
    InputEvent down;
    down.type = InputEvent::Type::PointerDown;
    down.position = kClose;
    overlay.take_pointer(down);
    InputEvent up = down;
    up.type = InputEvent::Type::PointerUp;
    up.position = {540, 500};                          // slid off before letting go
    overlay.pointer_up(up);
    frame();
    EXPECT_EQ(closed, 0);
    EXPECT_EQ(overlay.showing(), Kind::Interstitial);

    // The tap only marks the ad as closed by the player; the callback waits for the queue in the
    // next frame(), so game code never runs in the middle of input handling.
    tap(kClose);
    EXPECT_EQ(closed, 0);                              // not from inside the input handling
    frame();
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(overlay.showing(), Kind::None);
    frame();
    EXPECT_EQ(pauses->seen, (std::vector<bool>{true, false}));
}

TEST_F(TestAdsFlow, RewardedVideoSkippedOrWatchedToTheEnd) {
    // `watch` is the total time in seconds from asking for the video to the check of its result.
    struct Case {
        bool skip;
        double watch;
        bool completed;
    };
    for (const Case c : {Case{true, 2.0, false}, Case{false, kRewardedSeconds + 0.01, true}}) {
        std::vector<std::pair<bool, std::string>> results;
        ads.show_rewarded_video([&](bool done, std::string_view who) { results.emplace_back(done, who); });
        ASSERT_EQ(overlay.showing(), Kind::Rewarded);
        now += 1;
        frame();
        EXPECT_TRUE(results.empty());
        // One second has already passed, so only the rest is added: for the skipped case the clock
        // goes 100, 101, 102, and the tap comes at 2.0 seconds.
        now += c.watch - 1;
        if (c.skip) tap(kSkip);
        frame();
        ASSERT_EQ(results.size(), 1u) << "skip=" << c.skip;
        EXPECT_EQ(results[0].first, c.completed);
        EXPECT_EQ(results[0].second, kTestNetwork);
        EXPECT_EQ(overlay.showing(), Kind::None);
        frame();
        EXPECT_EQ(results.size(), 1u);                 // once only
    }
    // Both videos ran in the same fixture, so the log holds one pause and one resume for each.
    EXPECT_EQ(pauses->seen, (std::vector<bool>{true, false, true, false}));
}

TEST_F(TestAdsFlow, BackKeyClosesAndEveryKeyIsTheAdsWhileItIsUp) {
    bool closed = false;
    EXPECT_FALSE(overlay.take_key(Key::Lane1, true));   // nothing up: keys are the game's
    ads.show_interstitial([&] { closed = true; });
    EXPECT_TRUE(overlay.take_key(Key::Lane1, true));
    // Escape does what the close button does, and its callback likewise arrives with the next
    // frame().
    EXPECT_TRUE(overlay.take_key(Key::Escape, true));
    frame();
    EXPECT_TRUE(closed);
}

// What a test ad says on screen names our test network, never a real one.
TEST_F(TestAdsFlow, TestAdsNameOnlyTheTestNetwork) {
    // Collects the text an ad draws. The first draw after a request leaves the ad out, so that
    // list is thrown away and the second one is read.
    auto texts = [&] {
        DrawList l;
        overlay.draw(l);   // the frame that asked is drawn without the ad
        l.reset();
        overlay.draw(l);
        std::string all;
        for (const auto& c : l.cmds) (all += c.text) += "\n";
        return all;
    };
    ads.show_banner_bottom_adaptive();
    const std::string banner = texts();
    // The banner has to go first, or its text would be mixed into the interstitial's and could
    // supply the network name by itself.
    ads.hide_banner();
    ads.show_interstitial([] {});
    const std::string inter = texts();
    // The interstitial must be closed before the video is asked for, since a second full-screen ad
    // is not accepted while one is up.
    tap(kClose);
    frame();
    ads.show_rewarded_video([](bool, std::string_view) {});
    const std::string rewarded = texts();
    for (const std::string& t : {banner, inter, rewarded}) {
        EXPECT_NE(t.find(kTestNetwork), std::string::npos) << t;
        EXPECT_EQ(t.find("ironSource"), std::string::npos) << t;
    }
}

TEST_F(TestAdsFlow, OneFullScreenAdAtATime) {
    int closed = 0;
    bool rewarded = false;
    ads.show_interstitial([&] { ++closed; });
    // This request is dropped, not kept for later: even after the first ad has closed and another
    // frame has run, its callback has not been called.
    ads.show_rewarded_video([&](bool, std::string_view) { rewarded = true; });
    EXPECT_EQ(overlay.showing(), Kind::Interstitial);
    tap(kClose);
    frame();
    frame();
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(rewarded);
}

TEST_F(TestAdsFlow, BannerTakesTapsOnItselfOnly) {
    ads.show_banner_bottom_adaptive();
    EXPECT_TRUE(overlay.banner_visible());
    InputEvent e;
    e.type = InputEvent::Type::PointerDown;
    // Canvas y grows upwards, so 80 is near the bottom edge, on the banner, and 400 is above it.
    // The banner takes taps from the moment it is asked for, before it has been drawn.
    e.position = {540, 80};
    EXPECT_TRUE(overlay.take_pointer(e));
    e.position = {540, 400};
    EXPECT_FALSE(overlay.take_pointer(e));
    DrawList l;
    overlay.draw(l);
    EXPECT_TRUE(l.cmds.empty()) << "the screen that asked is drawn first, alone";
    overlay.draw(l);
    EXPECT_FALSE(l.cmds.empty());
    ads.hide_banner();
    e.position = {540, 80};
    EXPECT_FALSE(overlay.take_pointer(e));
    // Without the reset the commands of the earlier draw would still be in the list, and the check
    // for an empty one would fail.
    l.reset();
    overlay.draw(l);
    EXPECT_TRUE(l.cmds.empty());
}

// The frame that asks for a full-screen ad is drawn without it; the ad
// covers every frame after that until it is closed.
TEST_F(TestAdsFlow, AnAdShowsFromTheFrameAfterItIsAskedFor) {
    ads.show_interstitial([] {});
    ASSERT_EQ(overlay.showing(), Kind::Interstitial);
    // Commands drawn in each of three frames: none in the first, then the same number twice, as
    // neither the clock nor the ad changes in between.
    std::vector<size_t> drawn;
    for (int i = 0; i < 3; ++i) {
        DrawList l;
        overlay.draw(l);
        drawn.push_back(l.cmds.size());
    }
    EXPECT_EQ(drawn[0], 0u);
    EXPECT_GT(drawn[1], 0u);
    EXPECT_EQ(drawn[2], drawn[1]);
}

TEST_F(TestAdsFlow, AdvertiserListHasIronSourceWhereItSays) {
    ASSERT_GE(ads.advertiser_count(), 2);
    EXPECT_EQ(ads.advertiser(ads.ironsource_index()).name(), kTestNetwork);
    ads.advertiser(ads.ironsource_index()).set_interstitial_placement("Pause_Inter");
    // Emptied here so that the error found below can only come from the bad index.
    app.clear_logs();
    // advertiser() returns a reference, so even an index outside the list must yield an object
    // that can be called; the mistake shows up in the error log instead.
    AdNetwork& bad = ads.advertiser(7);   // reported, not a crash
    bad.set_banner_placement("x");
    EXPECT_FALSE(app.error_log().empty());
}

TEST_F(TestAdsFlow, AppOpenAdPresentsAndDismisses) {
    // Shares the fixture's ads and queue, so its ad appears in the same overlay and frame()
    // delivers its callbacks.
    TestAppOpenAds client(AdsMode::Test, ads, queue);
    std::shared_ptr<AppOpenAd> ad;
    bool initialized = false;
    client.initialize([&] { initialized = true; });
    client.load("unit", ScreenOrientation::Portrait, AdRequest{},
                [&](std::shared_ptr<AppOpenAd> a, std::optional<AdError> err) {
                    EXPECT_FALSE(err);
                    ad = std::move(a);
                });
    // load() has returned but its callback has not run; a single frame() then delivers both the
    // initialization and the ad.
    EXPECT_FALSE(ad);
    frame();
    ASSERT_TRUE(ad);
    EXPECT_TRUE(initialized);
    int presented = 0, dismissed = 0;
    ad->on_presented = [&] { ++presented; };
    ad->on_dismissed = [&] { ++dismissed; };
    ad->show();
    frame();
    EXPECT_EQ(presented, 1);
    EXPECT_EQ(overlay.showing(), Kind::AppOpen);
    tap(kClose);
    frame();
    EXPECT_EQ(dismissed, 1);
    std::optional<AdError> failure;
    // Set only now, so the failure recorded can only belong to the second show(). Like the other
    // outcomes, it is checked after a frame.
    ad->on_failed_to_present = [&](const AdError& e) { failure = e; };
    ad->show();   // an app-open ad shows once
    frame();
    EXPECT_TRUE(failure);
}

TEST_F(TestAdsFlow, ReviewRequestFailsSoTheGameUsesTheStoreLink) {
    LinkReview review(queue);
    std::optional<std::string> error;
    bool called = false;
    review.request_review_flow([&](std::shared_ptr<ReviewInfo> info, std::optional<std::string> e) {
        called = true;
        EXPECT_FALSE(info);
        error = e;
    });
    // Even a failure that needs no waiting goes through the queue, so the caller is never called
    // back from inside its own request.
    EXPECT_FALSE(called);
    frame();
    EXPECT_TRUE(called);
    EXPECT_TRUE(error);
}

// The same fixture with the ads in decline mode; TEST_F needs a class it can build without
// arguments.
class DeclinedAds : public TestAdsFlow {
protected:
    DeclinedAds() : TestAdsFlow(AdsMode::Decline) {}
};

TEST_F(DeclinedAds, NothingIsShownAndNothingIsCalledBack) {
    bool called = false;
    ads.show_interstitial([&] { called = true; });
    ads.show_rewarded_video([&](bool, std::string_view) { called = true; });
    ads.show_banner_bottom_adaptive();
    EXPECT_EQ(overlay.showing(), Kind::None);
    EXPECT_FALSE(overlay.banner_visible());
    // Ten frames and ten seconds give a late callback the chance to show itself. A game must
    // therefore not wait for an ad's outcome in this mode, as none comes, not even a refusal.
    for (int i = 0; i < 10; ++i) {
        now += 1;
        frame();
    }
    EXPECT_FALSE(called);
    EXPECT_TRUE(pauses->seen.empty());
    DrawList l;
    overlay.draw(l);
    EXPECT_TRUE(l.cmds.empty());
}

}  // namespace
