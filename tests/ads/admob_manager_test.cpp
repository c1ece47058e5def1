/*
 * Drives Admob_Manager through simulated frames, pauses and seconds, and checks what it asks of
 * the fake ad services. A typical test lets the manager start and receive an ad, sends the app to
 * the background and back, then compares request and show counts with the manager's own flags.
 * Shows are held back by a 2-second wait after an app-open ad closes and a 6-second wait after
 * other ads, so many tests step to just before and just after those limits. The last tests cover
 * the class-wide instance across scene loads and across engines.
 */
#include <gtest/gtest.h>

#include "ads/admob_manager.h"
#include "ads/ironsource_placements.h"
#include "ads_fixture.h"
#include "platform/ads.h"
#include "platform/time.h"

namespace {

using ads_test::AdsTest;
using ads_test::PauseProbe;

struct AdmobManagerTest : AdsTest {
    // A manager that has started and received its first ad.
    Admob_Manager* ready_manager() {
        Admob_Manager* m = make<Admob_Manager>("Admob_Manager");
        app.frames(2);   // start (load asked), then the load arrives
        return m;
    }
    // A full trip to the background and back; the closing frame gives the manager the chance to
    // act on it, so callers can check the counts straight away.
    void resume() {
        app.app_pause(true);
        app.app_pause(false);
        app.frame();
    }
};

TEST_F(AdmobManagerTest, StartInitialisesClientAndLoadsOnePortraitAd) {
    Admob_Manager* m = ready_manager();
    EXPECT_TRUE(services.app_open.initialized());
    EXPECT_EQ(services.app_open.load_requests(), 1);
    EXPECT_EQ(services.app_open.last_unit_id(), m->AD_UNIT_ID);
    EXPECT_EQ(services.app_open.last_orientation(), lb::ScreenOrientation::Portrait);
    EXPECT_EQ(m->laod_calls, 1);
    EXPECT_NE(m->ad, nullptr);
    EXPECT_FALSE(m->isShowingAd());
}

TEST_F(AdmobManagerTest, UnitIdComesFromTheSetting) {
    const std::string saved = Admob_Manager::default_unit_id();
    EXPECT_FALSE(saved.empty());
    // The setting is class-wide and would leak into later tests, hence the saved value. The checks
    // in between are EXPECT, which carry on after a failure, so the restoring call is still
    // reached.
    Admob_Manager::set_default_unit_id("unit-from-setting");
    Admob_Manager* m = ready_manager();
    EXPECT_EQ(m->AD_UNIT_ID, "unit-from-setting");
    EXPECT_EQ(services.app_open.last_unit_id(), "unit-from-setting");
    Admob_Manager::set_default_unit_id(saved);
    EXPECT_EQ(m->AD_UNIT_ID, saved);   // the live manager follows
}

TEST_F(AdmobManagerTest, AdsNotAllowedAtStartMeansNothingIsEverLoadedOrShown) {
    // Refused before the manager exists, because the answer has to be in place when it starts.
    services.ads.set_can_show_ads(false);
    Admob_Manager* m = ready_manager();
    EXPECT_FALSE(m->can_show_ads);
    for (int i = 0; i < 3; ++i) resume();
    app.run(0.5);
    EXPECT_EQ(services.app_open.load_requests(), 0);
    EXPECT_EQ(services.app_open.shows(), 0);
}

TEST_F(AdmobManagerTest, ResumeShowsTheAdAndTheResumeItsClosingCausesShowsNothing) {
    Admob_Manager* m = ready_manager();
    auto* probe = make<PauseProbe>("probe");

    app.app_pause(true);
    app.frame();
    EXPECT_EQ(services.app_open.shows(), 0) << "pausing shows nothing";

    app.app_pause(false);
    app.frame();
    EXPECT_EQ(services.app_open.shows(), 1);
    EXPECT_TRUE(m->trying_to_show);
    EXPECT_TRUE(m->isShowingAd()) << "screens must hold back while the show is pending";

    app.frame();   // presented
    EXPECT_TRUE(m->ShowingAD);
    EXPECT_FALSE(m->can_call);
    // The count stood at 1 after the first load; presenting an ad sets it back to 0, which gives
    // later resumes their full allowance of loads again.
    EXPECT_EQ(m->laod_calls, 0);

    // Drops the events of the first pause and resume, so that the last one recorded below can only
    // come from the ad closing.
    probe->events.clear();
    app.run(1.0);   // dismissed; the client brings the app back
    ASSERT_EQ(services.app_open.dismissed(), 1);
    EXPECT_TRUE(logged("Closed app open ad"));
    EXPECT_FALSE(m->ShowingAD);
    EXPECT_FALSE(m->trying_to_show);
    EXPECT_EQ(services.app_open.load_requests(), 2) << "a new ad is asked for at once";
    ASSERT_FALSE(probe->events.empty());
    EXPECT_FALSE(probe->events.back()) << "the resume reached the components";

    // The ad closed somewhere inside the previous one-second run. The resume below is still
    // refused only if that was in its second half: a close at 0.4 s would already be 0.6 + 1.5 =
    // 2.1 s old.
    app.run(1.5);   // new ad loaded, still inside the 2-second pause
    EXPECT_NE(m->ad, nullptr);
    resume();
    EXPECT_EQ(services.app_open.shows(), 1);

    app.run(0.6);   // past 2 s after the close
    EXPECT_TRUE(m->can_call);
    resume();
    EXPECT_EQ(services.app_open.shows(), 2);
}

// Alt-tab on a desktop is no trip to the background: coming back shows nothing.
TEST_F(AdmobManagerTest, RegainingWindowFocusShowsNoAd) {
    // An ad is loaded and waiting, so the zero below comes from the kind of event and not from
    // having nothing to show.
    ready_manager();
    app.focus(false);
    app.frame();
    app.focus(true);
    app.frames(3);
    EXPECT_EQ(services.app_open.shows(), 0);
}

TEST_F(AdmobManagerTest, ResumeWithoutAnAdLoadsOnlyWithinTheLimit) {
    // With every load failing the ad stays null, so each resume in the loop takes the loading path
    // and never the showing one.
    services.app_open.set_load_succeeds(false);
    Admob_Manager* m = ready_manager();
    ASSERT_EQ(m->ad, nullptr);
    EXPECT_EQ(m->laod_calls, 1);
    EXPECT_TRUE(app.info_log().empty()) << "a failed load is silent";

    struct Case { int32_t calls_before; bool loads; };
    // The limit is inclusive: at 20 a resume still loads and takes the count to 21, and from 21 on
    // it asks for nothing. The count is set by hand for each case, so the cases do not depend on
    // each other.
    for (Case c : {Case{0, true}, Case{19, true}, Case{20, true}, Case{21, false}, Case{40, false}}) {
        SCOPED_TRACE(c.calls_before);
        m->laod_calls = c.calls_before;
        const int before = services.app_open.load_requests();
        resume();
        EXPECT_EQ(services.app_open.load_requests(), before + (c.loads ? 1 : 0));
        EXPECT_EQ(m->laod_calls, c.calls_before + (c.loads ? 1 : 0));
        EXPECT_EQ(services.app_open.shows(), 0);
    }
}

TEST_F(AdmobManagerTest, LoadIsSkippedWhileAnAdIsHeld) {
    Admob_Manager* m = ready_manager();
    // With an ad in hand a call must leave both the request total and the manager's own count
    // alone, or repeated calls would use up the limit.
    m->LoadAd();
    m->LoadAd();
    EXPECT_EQ(services.app_open.load_requests(), 1);
    EXPECT_EQ(m->laod_calls, 1);
}

TEST_F(AdmobManagerTest, FailedPresentationLogsTheReasonDropsTheAdAndReloadsRegardlessOfCount) {
    services.app_open.set_present_succeeds(false);
    Admob_Manager* m = ready_manager();
    m->laod_calls = 30;   // over the limit: the reload must happen anyway
    // Coming back is enough to ask for a show; no pause has to go before it.
    app.app_pause(false);
    app.frame();          // show asked
    ASSERT_TRUE(m->trying_to_show);
    app.frame();          // failure reported
    EXPECT_TRUE(logged("Failed to present the ad (reason: The ad could not be presented)"));
    EXPECT_FALSE(m->trying_to_show);
    EXPECT_FALSE(m->ShowingAD);
    EXPECT_FALSE(m->isShowingAd());
    EXPECT_EQ(services.app_open.load_requests(), 2);
    // 30 + 1: a failed presentation does not reset the count as a successful one does, and the
    // reload after it ignores the limit that holds for resumes.
    EXPECT_EQ(m->laod_calls, 31);
    app.frame();
    EXPECT_NE(m->ad, nullptr) << "the replacement ad arrived";
}

TEST_F(AdmobManagerTest, ClientReportingFailureFromInsideShowDoesNotLeaveTheShowPending) {
    Admob_Manager* m = ready_manager();
    // A client that answers synchronously: the report comes before show() returns.
    struct Sync : lb::AppOpenAd {
        // Calls the failure handler directly, so the manager must have it attached before it calls
        // show(). It must also have raised trying_to_show by then: raised afterwards, the flag
        // would overwrite the handler's reset and stay up for good.
        void show() override { on_failed_to_present(lb::AdError{"expired"}); }
    };
    m->ad = std::make_shared<Sync>();
    m->ShowAdIfAvailable();
    EXPECT_TRUE(logged("Failed to present the ad (reason: expired)"));
    EXPECT_FALSE(m->trying_to_show);
    EXPECT_FALSE(m->isShowingAd());
}

// The flag: up on any write, down 6 s of real time after the last write of
// false unless a later write came first.
TEST_F(AdmobManagerTest, SuppressionFollowsTheReleaseRule) {
    // Times are in seconds from the start of the case, and released_at counts from there too, not
    // from the last write.
    struct Write { double at; bool value; };
    struct Case { const char* name; std::vector<Write> writes; double released_at; };   // < 0: never
    const std::vector<Case> cases = {
        {"false alone", {{0, false}}, 6},
        {"true then false 4 s later", {{0, true}, {4, false}}, 10},
        {"false then false 4 s later", {{0, false}, {4, false}}, 10},
        {"false then true 4 s later", {{0, false}, {4, true}}, -1},
        {"true alone", {{0, true}}, -1},
    };
    Admob_Manager* m = ready_manager();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Brings the flag down between cases, since some leave it up. Writing false raises it
        // first, so the 6 seconds have to pass before the case can begin; 6.5 leaves a margin.
        m->set_other_ads_showing(false);
        app.run(6.5);
        ASSERT_FALSE(m->other_ads_showing());

        double now = 0;
        for (const Write& w : c.writes) {
            // run() takes a duration, so the absolute times become differences: writes at 0 and 4
            // give runs of 0 and 4 seconds.
            app.run(w.at - now);
            now = w.at;
            m->set_other_ads_showing(w.value);
            EXPECT_TRUE(m->other_ads_showing()) << "any write raises it at once";
        }
        if (c.released_at < 0) {
            // Far longer than one 6-second wait, so a release left over from an earlier write of
            // false would show up here.
            app.run(20);
            EXPECT_TRUE(m->other_ads_showing());
            continue;
        }
        // Looks 0.1 s before and 0.1 s after the expected moment. For false at 0 and 4 that is 9.9
        // s, still up, then 10.1 s, down; a release still pending from the first write would have
        // lowered it at 6.
        app.run(c.released_at - 0.1 - now);
        EXPECT_TRUE(m->other_ads_showing());
        app.run(0.2);
        EXPECT_FALSE(m->other_ads_showing());
    }
}

TEST_F(AdmobManagerTest, WaitsRunOnRealTimeAndIgnoreTheTimeScale) {
    Admob_Manager* m = ready_manager();
    lb::Time::set_scale(0);   // a paused song
    m->set_other_ads_showing(false);
    app.run(6.1);
    EXPECT_FALSE(m->other_ads_showing());

    // The flag has just come down, so this resume may show the ad; the scale is still 0, which
    // puts the 2-second wait after closing to the same test.
    resume();
    app.frame();              // presented
    ASSERT_FALSE(m->can_call);
    app.run(1.0);             // dismissed
    ASSERT_EQ(services.app_open.dismissed(), 1);
    app.run(2.1);
    EXPECT_TRUE(m->can_call);
}

TEST_F(AdmobManagerTest, ResumeWhileSuppressedNeitherLoadsNorShows) {
    services.app_open.set_load_succeeds(false);
    Admob_Manager* m = ready_manager();
    m->set_other_ads_showing(true);
    resume();
    // The one request is the failed load at start; the resume added none although no ad was held.
    EXPECT_EQ(services.app_open.load_requests(), 1);

    services.app_open.set_load_succeeds(true);
    // A direct LoadAd still works while the flag is up, as only the resume path is held back. It
    // supplies an ad, so the second half can test showing separately from loading.
    m->LoadAd();
    app.frame();
    ASSERT_NE(m->ad, nullptr);
    resume();
    EXPECT_EQ(services.app_open.shows(), 0);
}

// The whole path as a screen drives it: name the placement, show the
// interstitial, lower the flag when it closes.
TEST_F(AdmobManagerTest, AppOpenAdWaitsSixSecondsAfterAnInterstitialCloses) {
    Admob_Manager* m = ready_manager();
    IronSource_Placements* p = make<IronSource_Placements>("IronSource_Placements");
    app.frame();
    ASSERT_NE(m->ad, nullptr);

    p->Change_InterPlacement(IronSource_Placements::WonInter_Placement);
    // Lowering the flag only starts the 6-second wait. The callback looks the manager up when it
    // runs and so needs no captured pointer.
    lb::ads().show_interstitial([] { Admob_Manager::Instance()->set_other_ads_showing(false); });
    app.run(1.05);   // closed; the service's own resume has been delivered
    ASSERT_EQ(services.ads.count("interstitial", "closed"), 1);
    EXPECT_EQ(services.app_open.shows(), 0) << "the resume of the closing interstitial";

    app.run(3);
    resume();
    EXPECT_EQ(services.app_open.shows(), 0) << "3 s after the close";

    // 3 + 4 = 7 s since the close, past the 6-second wait. The resume refused at 3 s must not have
    // started that wait again.
    app.run(4);
    resume();
    EXPECT_EQ(services.app_open.shows(), 1) << "7 s after the close";
}

// --- one manager for the whole run -------------------------------------------

struct Witness : lb::Component {
    // Kept separately because Instance() could answer differently while the second manager is
    // waking and after it has gone.
    Admob_Manager* at_setup = nullptr;
    Admob_Manager* at_start = nullptr;
    void on_setup() override { at_setup = Admob_Manager::Instance(); }
    void on_start() override { at_start = Admob_Manager::Instance(); }
};

TEST_F(AdmobManagerTest, SecondManagerInALoadedSceneGoesAndTheFirstKeepsItsState) {
    app.set_build_list({
        {"first", {}, [] { lb::create_object("Admob_Manager")->add<Admob_Manager>(); }},
        {"second", {}, [] {
             lb::create_object("Admob_Manager")->add<Admob_Manager>();
             lb::create_object("witness")->add<Witness>();
         }},
    });
    app.load(0);
    app.frames(2);   // start, then the first ad arrives
    Admob_Manager* first = Admob_Manager::Instance();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->ad, nullptr);
    auto first_ad = first->ad;
    // A value that a fresh manager would not have, 0 before its first load and 1 after it, so
    // finding 7 later proves the state was kept and not rebuilt.
    first->laod_calls = 7;

    app.load(1);
    app.frames(2);
    auto* witness = lb::find_object_of_type<Witness>();
    ASSERT_NE(witness, nullptr);
    EXPECT_EQ(witness->at_setup, first) << "also in the frame in which the second one woke";
    EXPECT_EQ(witness->at_start, first);
    auto managers = lb::find_objects_of_type<Admob_Manager>();
    ASSERT_EQ(managers.size(), 1u);
    EXPECT_EQ(managers[0], first);
    EXPECT_EQ(Admob_Manager::Instance(), first);
    EXPECT_EQ(first->ad, first_ad);
    EXPECT_EQ(first->laod_calls, 7);
    EXPECT_EQ(services.app_open.load_requests(), 1) << "the copy never started";
}

TEST_F(AdmobManagerTest, InstanceCreatesAPersistentManagerWhenThereIsNone) {
    // Both scenes are empty, so a manager can only come from Instance(), and it is still there
    // after the second load only if it outlives its scene.
    app.set_build_list({{"a", {}, [] {}}, {"b", {}, [] {}}});
    app.load(0);
    Admob_Manager* m = Admob_Manager::Instance();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->object().name(), "Admob_Manager");
    EXPECT_EQ(Admob_Manager::tmp.get(), &m->object());
    EXPECT_EQ(Admob_Manager::instance.get(), m);
    EXPECT_EQ(Admob_Manager::Instance(), m);

    app.load(1);
    app.frame();
    EXPECT_EQ(Admob_Manager::Instance(), m);
    EXPECT_EQ(lb::find_objects_of_type<Admob_Manager>().size(), 1u);
    EXPECT_EQ(services.app_open.load_requests(), 1) << "it started like any other";
}

// Tests run many engines in one process; the class-wide references must not
// outlive the engine that held the manager.
TEST(AdmobManagerAcrossEngines, ManagerOfAnEarlierEngineIsNeverReturned) {
    {
        // The inner block destroys this engine, and the manager with it, before the second one is
        // built.
        lb::headless::App first;
        ASSERT_NE(Admob_Manager::Instance(), nullptr);
        first.frame();
    }
    lb::headless::App second;
    lb::create_object("filler");   // a live object in the slot the old one used
    Admob_Manager* m = Admob_Manager::Instance();
    ASSERT_NE(m, nullptr);
    // Compared with what the live engine finds, not with the old pointer, since a new object may
    // get the same address.
    EXPECT_EQ(m, lb::find_object_of_type<Admob_Manager>());
    // No frame has run in this engine, so a new manager has not asked for an ad yet and its count
    // is still 0.
    EXPECT_EQ(m->laod_calls, 0);
}

}  // namespace
