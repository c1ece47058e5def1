/*
 * Plays the ad, app-open, review and vibration services of the headless build through the same
 * lb:: calls the game makes, then compares the callbacks, the pause events and the trace lines
 * with what each setting promises. Time moves when a test steps the app with frame(), frames() or
 * run(), so a request returns first and its outcome arrives in a later step. The scripted mode or
 * success flag therefore has to be set before the request it is meant for. Tests on ScriptedTest
 * share one app and one set of services across their case loops, so per-case records are cleared
 * by hand, while counters may add up over the cases.
 */
#include <gtest/gtest.h>

#include "../ads/ads_fixture.h"
#include "platform/ads.h"
#include "platform/app_open_ads.h"
#include "platform/review.h"
#include "platform/vibration.h"

namespace {

using ads_test::AdsTest;
using ads_test::AdTrace;
using ads_test::PauseProbe;
using lb::headless::AdMode;

// The app and the services come from AdsTest; this adds the two observers. The trace collects
// lines such as "banner/StartBanner/shown", and the probe notes true when the app is paused and
// false when it resumes.
struct ScriptedTest : AdsTest {
    AdTrace trace;
    PauseProbe* probe = nullptr;
    ScriptedTest() {
        probe = make<PauseProbe>("probe");
        // One frame runs with the probe already in place, so a test body doesn't begin on the
        // probe's first frame.
        app.frame();
    }
};

TEST(AdModeNames, ParseRoundTripsAndRejectsOthers) {
    for (AdMode m : {AdMode::Complete, AdMode::Skip, AdMode::Decline}) {
        // Reset to Complete for each name, so the Skip and Decline rounds would catch a parser
        // that returns true without writing its result.
        AdMode parsed = AdMode::Complete;
        ASSERT_TRUE(lb::headless::parse_ad_mode(lb::headless::ad_mode_name(m), parsed));
        EXPECT_EQ(parsed, m);
    }
    AdMode untouched = AdMode::Skip;
    // Near misses on purpose: matching is exact, so a capital letter, a longer word or a trailing
    // space is refused.
    for (const char* bad : {"", "Complete", "skipped", "complete "})
        EXPECT_FALSE(lb::headless::parse_ad_mode(bad, untouched)) << bad;
    // A refused name must leave the caller's value as it was.
    EXPECT_EQ(untouched, AdMode::Skip);

    lb::headless::App app;
    // Declared after the app, so it is destroyed before it.
    lb::headless::ScriptedServices services;
    EXPECT_TRUE(services.set_mode("decline"));
    EXPECT_EQ(services.ads.mode(), AdMode::Decline);
    // A bad name reports false and keeps the mode set earlier, here Decline, rather than falling
    // back to a default.
    EXPECT_FALSE(services.set_mode("sometimes"));
    EXPECT_EQ(services.ads.mode(), AdMode::Decline);
}

// The game may hold a review client or an app-open ad longer than the
// services live (the runner tears them down before the engine).
TEST(ScriptedServicesLifetime, ClientsThatOutliveTheServicesFailCleanly) {
    lb::headless::App app;
    std::unique_ptr<lb::ReviewClient> client;
    std::shared_ptr<lb::AppOpenAd> ad;
    {
        // The inner scope ends the services' life while the client and the ad, declared outside
        // it, live on.
        lb::headless::ScriptedServices services;
        services.install();
        client = lb::create_review_client();
        lb::app_open_ads().load("unit", lb::ScreenOrientation::Portrait, lb::AdRequest{},
                                [&ad](std::shared_ptr<lb::AppOpenAd> a, std::optional<lb::AdError>) { ad = a; });
        // The load is delivered on a frame, so this must run before the scope closes or there
        // would be no ad to outlive the services.
        app.frame();
    }
    ASSERT_NE(ad, nullptr);
    std::optional<std::string> request_error;
    // No frame runs before the check below: with the services gone, the error has to come back
    // from inside the call itself.
    client->request_review_flow([&](std::shared_ptr<lb::ReviewInfo>, std::optional<std::string> e) { request_error = e; });
    EXPECT_TRUE(request_error);
    std::string failure;
    // Set before show(), because the failure is reported during that call.
    ad->on_failed_to_present = [&failure](const lb::AdError& e) { failure = e.message; };
    ad->show();
    EXPECT_EQ(failure, "The ad service is gone");
    // Further frames with the leftovers still held, so a frame hook left behind by the destroyed
    // services would run here.
    app.frames(3);
}

// Complete and Skip look the same for an interstitial: both cover the app, close after one second
// and call back. Decline shows nothing, pauses nothing and never calls back.
TEST_F(ScriptedTest, InterstitialByMode) {
    struct Case { AdMode mode; bool closes; std::vector<bool> pauses; const char* last; };
    const Case cases[] = {
        {AdMode::Complete, true, {true, false}, "interstitial/PauseInter/closed"},
        {AdMode::Skip, true, {true, false}, "interstitial/PauseInter/closed"},
        {AdMode::Decline, false, {}, "interstitial/PauseInter/declined"},
    };
    services.ads.ironsource().set_interstitial_placement("PauseInter");
    for (const Case& c : cases) {
        SCOPED_TRACE(lb::headless::ad_mode_name(c.mode));
        services.ads.set_mode(c.mode);
        // The probe and the trace outlive a case, so without clearing them the second case would
        // also see the first one's events and lines.
        probe->events.clear();
        trace.lines.clear();
        int closed = 0;
        lb::ads().show_interstitial([&closed] { ++closed; });
        // 0.9 s and then 0.2 s more straddle the one-second showing: still up at 0.9, closed by
        // 1.1.
        app.run(0.9);
        EXPECT_EQ(closed, 0) << "not before 1 s";
        EXPECT_EQ(services.ads.full_screen_up(), c.closes);
        app.run(0.2);
        EXPECT_EQ(closed, c.closes ? 1 : 0);
        EXPECT_FALSE(services.ads.full_screen_up());
        EXPECT_EQ(probe->events, c.pauses);
        // Exactly one request and one outcome; the assert also guards the two indexed reads below.
        ASSERT_EQ(trace.lines.size(), 2u);
        EXPECT_EQ(trace.lines[0], "interstitial/PauseInter/requested");
        EXPECT_EQ(trace.lines[1], c.last);
        app.run(3);
        EXPECT_EQ(closed, c.closes ? 1 : 0) << "called once";
    }
}

// Unlike an interstitial, a skipped video differs from a completed one: both call back once, but
// only completion passes true. A declined one makes no call, so a caller can't count on hearing
// back.
TEST_F(ScriptedTest, RewardedVideoByMode) {
    struct Case { AdMode mode; int calls; bool completed; const char* last; };
    const Case cases[] = {
        {AdMode::Complete, 1, true, "rewarded/X5coins/completed"},
        {AdMode::Skip, 1, false, "rewarded/X5coins/skipped"},
        {AdMode::Decline, 0, false, "rewarded/X5coins/declined"},
    };
    services.ads.ironsource().set_rewarded_video_placement("X5coins");
    for (const Case& c : cases) {
        SCOPED_TRACE(lb::headless::ad_mode_name(c.mode));
        services.ads.set_mode(c.mode);
        trace.lines.clear();
        int calls = 0;
        // Starts as the opposite of the expected value, so the check can't pass unless the
        // callback wrote it.
        bool completed = !c.completed;
        std::string advertiser;
        lb::ads().show_rewarded_video([&](bool done, std::string_view who) {
            ++calls;
            completed = done;
            advertiser = who;
        });
        app.run(1.05);
        EXPECT_EQ(calls, c.calls);
        if (c.calls) {
            EXPECT_EQ(completed, c.completed);
            EXPECT_EQ(advertiser, "ironSource");
        }
        ASSERT_EQ(trace.lines.size(), 2u);
        EXPECT_EQ(trace.lines[1], c.last);
    }
}

// Each request keeps the mode in force when it was made. The first is made at 0 s under Complete
// and ends at 1 s; the second is made at 0.5 s under Skip and ends at 1.5 s. The checks at 1.1 s
// and 1.6 s therefore see one result, then two.
TEST_F(ScriptedTest, ModeChangeAppliesFromTheNextRequestOn) {
    std::vector<bool> results;
    auto record = [&results](bool done, std::string_view) { results.push_back(done); };
    lb::ads().show_rewarded_video(record);
    services.ads.set_mode(AdMode::Skip);
    app.run(0.5);
    lb::ads().show_rewarded_video(record);
    app.run(0.6);
    EXPECT_EQ(results, (std::vector<bool>{true}));
    app.run(0.5);
    EXPECT_EQ(results, (std::vector<bool>{true, false}));
    EXPECT_EQ(services.ads.count("rewarded", "completed"), 1);
    EXPECT_EQ(services.ads.count("rewarded", "skipped"), 1);
}

TEST_F(ScriptedTest, BannerShowAndHideAreRecordedWithTheirPlacement) {
    services.ads.ironsource().set_banner_placement("StartBanner");
    // No frame is run in this test: showing and hiding a banner take effect and are traced within
    // the call.
    lb::ads().show_banner_bottom_adaptive();
    EXPECT_TRUE(services.ads.banner_visible());
    lb::ads().hide_banner();
    EXPECT_FALSE(services.ads.banner_visible());
    EXPECT_EQ(trace.lines, (std::vector<std::string>{"banner/StartBanner/shown", "banner/StartBanner/hidden"}));
    EXPECT_TRUE(probe->events.empty()) << "a banner does not cover the app";
}

TEST_F(ScriptedTest, AppOpenAdLoadsPresentsAndDismissesLikeAPhone) {
    std::shared_ptr<lb::AppOpenAd> ad;
    std::optional<lb::AdError> error;
    lb::app_open_ads().load("unit", lb::ScreenOrientation::Portrait, lb::AdRequest{},
                            [&](std::shared_ptr<lb::AppOpenAd> a, std::optional<lb::AdError> e) {
                                ad = std::move(a);
                                error = std::move(e);
                            });
    EXPECT_EQ(ad, nullptr) << "delivered from the frame hook, not inside load()";
    app.frame();
    ASSERT_NE(ad, nullptr);
    EXPECT_FALSE(error);

    std::vector<std::string> reports;
    // The handlers go on before show(), so that no report is missed.
    ad->on_presented = [&] { reports.push_back("presented"); };
    ad->on_dismissed = [&] { reports.push_back("dismissed"); };
    ad->on_failed_to_present = [&](const lb::AdError& e) { reports.push_back("failed: " + e.message); };
    ad->show();
    app.frame();
    EXPECT_EQ(reports, (std::vector<std::string>{"presented"}));
    EXPECT_TRUE(services.app_open.on_screen());
    // The ad has been up for under a second after this step and for over a second after the next,
    // so the dismissal must fall between them.
    app.run(0.9);
    EXPECT_EQ(reports.size(), 1u);
    app.run(0.2);
    EXPECT_EQ(reports, (std::vector<std::string>{"presented", "dismissed"}));
    EXPECT_EQ(probe->events, (std::vector<bool>{true, false}));
    EXPECT_EQ(trace.lines, (std::vector<std::string>{"app_open/unit/shown", "app_open/unit/closed"}));

    ad->show();   // an ad is good for one showing
    app.frame();
    // The second show() ends in the failure handler instead of presenting the ad again.
    EXPECT_EQ(reports.back(), "failed: The ad has already been shown");
}

TEST_F(ScriptedTest, AppOpenLoadFailureCarriesAnError) {
    services.app_open.set_load_succeeds(false);
    // The expectations below sit inside the callback and would pass unnoticed if it never ran;
    // this flag proves that it did.
    bool got = false;
    lb::app_open_ads().load("unit", lb::ScreenOrientation::Portrait, lb::AdRequest{},
                            [&](std::shared_ptr<lb::AppOpenAd> a, std::optional<lb::AdError> e) {
                                got = true;
                                EXPECT_EQ(a, nullptr);
                                // A failed assert leaves only the lambda, which is enough to keep
                                // the next line from reading an empty optional.
                                ASSERT_TRUE(e);
                                EXPECT_FALSE(e->message.empty());
                            });
    app.frame();
    EXPECT_TRUE(got);
}

// The two settings fail independently. In the last row launching is set to succeed, but the failed
// request left info null, so the launch must report an error all the same.
TEST_F(ScriptedTest, ReviewFlowBySetting) {
    struct Case { bool request_ok; bool launch_ok; bool got_info; bool launched_ok; };
    const Case cases[] = {
        {true, true, true, true},
        {true, false, true, false},
        {false, true, false, false},   // launching without info fails too
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.request_ok << c.launch_ok);
        services.review.set_request_succeeds(c.request_ok);
        services.review.set_launch_succeeds(c.launch_ok);
        auto client = lb::create_review_client();
        std::shared_ptr<lb::ReviewInfo> info;
        std::optional<std::string> request_error, launch_error;
        bool request_done = false, launch_done = false;
        client->request_review_flow([&](std::shared_ptr<lb::ReviewInfo> i, std::optional<std::string> e) {
            request_done = true;
            info = std::move(i);
            request_error = std::move(e);
        });
        // The request is answered within one frame; the launch further down is given 1.1 s.
        app.frame();
        ASSERT_TRUE(request_done);
        EXPECT_EQ(info != nullptr, c.got_info);
        EXPECT_EQ(request_error.has_value(), !c.got_info);
        client->launch_review_flow(info, [&](std::optional<std::string> e) {
            launch_done = true;
            launch_error = std::move(e);
        });
        app.run(1.1);
        ASSERT_TRUE(launch_done);
        EXPECT_EQ(!launch_error.has_value(), c.launched_ok);
    }
    // Totals over the whole table: three requests, but only the first row gets through its launch.
    EXPECT_EQ(services.review.requests(), 3);
    EXPECT_EQ(services.review.completed_launches(), 1);
}

TEST_F(ScriptedTest, VibrationPulsesAreRecorded) {
    lb::vibration().vibrate();
    // Both forms land in one list in call order; the call without a length is recorded as the
    // default pulse.
    lb::vibration().vibrate_ms(40);
    EXPECT_EQ(services.vibration.count(), 2);
    EXPECT_EQ(services.vibration.pulses(),
              (std::vector<int>{lb::headless::RecordingVibration::kDefaultPulse, 40}));
}

TEST_F(ScriptedTest, UninstallDropsPendingCallbacksAndRestoresTheBuiltIns) {
    bool closed = false;
    lb::ads().show_interstitial([&closed] { closed = true; });
    services.uninstall();
    // Twice the time an interstitial stays up, so a callback that survived the uninstall would
    // have fired by now.
    app.run(2);
    EXPECT_FALSE(closed);
    EXPECT_FALSE(lb::ads().can_show_ads()) << "the engine's no-ads service is back";
    lb::vibration().vibrate();
    // This pulse went to the restored built-in, so the recorder still counts none.
    EXPECT_EQ(services.vibration.count(), 0);
}

}  // namespace
