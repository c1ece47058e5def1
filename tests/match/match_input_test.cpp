// Pausing, the pause page, vibration.
#include "song_rig.h"

#include "ads/admob_manager.h"
#include "platform/ui.h"

namespace {
// Each build() below gets a new one of these as its first argument, and tests tap lanes against it
// right after start().
std::shared_ptr<Music_Story> far_notes() { return spread(40, 30, 0.5f); }
}  // namespace

TEST_F(SongRig, PauseButtonShowsPageAndAsksForAnInterstitial) {
    build(far_notes(), spread(4, 30, 1));
    start();
    // Press and release fall on separate frames, so the game sees the key held for one frame
    // before it goes up.
    app->key_down(lb::Key::Pause);
    app->frame();
    app->key_up(lb::Key::Pause);
    app->frame();
    EXPECT_TRUE(page->Resume_Page->active_self());
    EXPECT_EQ(lb::Time::scale(), 0.0f);
    EXPECT_TRUE(song->is_paused());
    EXPECT_EQ(services->ads.count("interstitial", "requested"), 1);
    // The placement is kept per ad network, so it is read from the one the ironSource index points
    // to.
    auto& net = services->ads.network(services->ads.ironsource_index());
    EXPECT_EQ(net.interstitial_placement(), "PauseInter");
    // The ad's own trip to the background neither asks again nor changes the page.
    app->run(2);
    // Two seconds outlast the one-second interstitial, so the app has been paused and resumed by
    // the ad in the meantime.
    EXPECT_EQ(services->ads.count("interstitial", "requested"), 1);
    EXPECT_TRUE(page->Resume_Page->active_self());
}

TEST_F(SongRig, PauseButtonAsksForNoAdWhileAnAppOpenAdIsUp) {
    build(far_notes(), spread(4, 30, 1));
    start();
    // Set by hand in place of a real app-open ad. The flag holds back only the interstitial; the
    // page must still open.
    Admob_Manager::Instance()->trying_to_show = true;
    app->key_down(lb::Key::Pause);
    app->frame();
    app->key_up(lb::Key::Pause);
    app->frame();
    EXPECT_TRUE(page->Resume_Page->active_self());
    EXPECT_EQ(services->ads.count("interstitial", "requested"), 0);
}

TEST_F(SongRig, AppPauseShowsPageWithoutAnAdAndResumeKeepsItPaused) {
    build(far_notes(), spread(4, 30, 1));
    start();
    app->app_pause(true);
    app->frame();
    EXPECT_TRUE(page->Resume_Page->active_self());
    EXPECT_EQ(lb::Time::scale(), 0.0f);
    // Coming back to the app doesn't resume the song: the page and the pause stay until the player
    // leaves them.
    app->app_pause(false);
    app->run(1);
    EXPECT_TRUE(page->Resume_Page->active_self());
    EXPECT_TRUE(song->is_paused());
    EXPECT_EQ(services->ads.count("interstitial", "requested"), 0);
}

// Alt-tab on a desktop: the song pauses as for an app pause, but the trip
// back asks for no app-open ad and the audio device keeps running.
TEST_F(SongRig, FocusLossShowsPageWithoutAnyAd) {
    build(far_notes(), spread(4, 30, 1));
    start();
    // Only the focus changes here; app_pause() is not called, yet the page, the stopped time and
    // the paused song must match.
    app->focus(false);
    app->frame();
    EXPECT_TRUE(page->Resume_Page->active_self());
    EXPECT_EQ(lb::Time::scale(), 0.0f);
    EXPECT_TRUE(song->is_paused());
    app->focus(true);
    app->run(2);
    EXPECT_TRUE(page->Resume_Page->active_self());
    EXPECT_EQ(services->ads.count("interstitial", "requested"), 0);
}

TEST_F(SongRig, LaneKeysDoNothingWhileThePageIsUp) {
    build(far_notes(), spread(4, 30, 1));
    start();
    app->app_pause(true);
    app->frame();
    app->frame();
    tap(1);
    tap(2);
    // A lane tap under the page must not be judged, or pausing would cost the player misses.
    EXPECT_EQ(gb->miss, 0);
}

// With nothing saved yet, building the song gives one default pulse and stores the setting as on.
// The tap after start() adds a pulse of 100, so the two sources can be told apart by length.
TEST_F(SongRig, FirstSongEverVibratesOnceAndSavesVibrationOn) {
    build(far_notes(), spread(4, 30, 1));
    ASSERT_EQ(services->vibration.pulses().size(), 1u);
    EXPECT_EQ(services->vibration.pulses()[0], lb::headless::RecordingVibration::kDefaultPulse);
    EXPECT_TRUE(gc->get_Vibrator_Data_State());
    EXPECT_TRUE(gc->get_Vibrator_Data());
    start();
    tap(1);
    ASSERT_EQ(services->vibration.pulses().size(), 2u);
    EXPECT_EQ(services->vibration.pulses()[1], 100);
}

TEST_F(SongRig, VibrationSavedOffIsShownAndToggledOnThePage) {
    // The state is made ahead of build() so that the saved "off" is already there when the song
    // reads it.
    make_state();
    gc->set_Vibrator_Data(false);
    build(far_notes(), spread(4, 30, 1));
    start();
    // Drops whatever building and starting recorded, so the count below belongs to the tap alone.
    services->vibration.clear();
    tap(1);
    EXPECT_EQ(services->vibration.count(), 0);
    app->app_pause(true);
    app->frame();
    EXPECT_EQ(page->vibrator_text->text(), "Vibrator: Off");
    page->Toggle_Vibrator();
    EXPECT_EQ(page->vibrator_text->text(), "Vibrator: On");
    EXPECT_TRUE(gc->get_Vibrator_Data());
    // Lane keys are ignored while the page is up, so it has to be closed before the second tap can
    // show that vibration is back.
    page->Resume_Click();
    app->frame();
    tap(2);
    ASSERT_EQ(services->vibration.count(), 1);
    EXPECT_EQ(services->vibration.pulses()[0], 100);
}

// The page's restart scene depends on mode and index together: free play at index 2 expects 6 + 2
// = 8, while story at index 3 expects 6 + 41 + 2 = 49. A one-time try expects scene 0 and a
// disabled button.
TEST_F(SongRig, RestartTargetFollowsTheModeAndIndex) {
    struct Case { bool free; int mod; bool one_time; int scene; bool restart_ok; };
    const Case cases[] = {
        {true, 2, false, 6 + 2, true},
        {true, 2, true, 0, false},          // a one-time try cannot restart
        {false, 0, false, 6, true},         // story level 0 plays in song 0's scene
        {false, 3, false, 6 + 41 + 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mod);
        // Each row needs a rig of its own, so the fixture's steps are called by hand. Clearing gc
        // keeps the previous row's pointer from being reused by make_state().
        TearDown();
        SetUp();
        gc = nullptr;
        make_state();
        gc->is_FreePlay_Mode = c.free;
        gc->Mod_Index = c.mod;
        gc->Is_One_Time_Play = c.one_time;
        // Mode, index and one-time flag must be set before this, since the page's values are
        // checked straight after it.
        build(far_notes(), spread(4, 30, 1));
        EXPECT_EQ(page->scene_index, c.scene);
        EXPECT_EQ(page->Restart_Btn->interactable, c.restart_ok);
    }
}

// Held long enough, the restart key reloads the song's scene as RESTART
// does (time running again), also from the pause page; a short press does
// nothing, and a one-time try cannot be restarted this way either.
TEST_F(SongRig, HoldingRestartStartsTheSongOverUnderThePagesRules) {
    // The hold is in seconds: 0.45 restarts and 0.3 does not, so the limit lies between them. The
    // one-time row holds for a full second, so its refusal can't be put down to a short press.
    struct Case { const char* name; double held; bool paused; bool one_time; bool restarts; };
    const Case cases[] = {
        {"held", 0.45, false, false, true},
        {"tapped", 0.3, false, false, false},
        {"from the pause page", 0.45, true, false, true},
        {"one-time try", 1.0, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        gc = nullptr;
        make_state();
        gc->Mod_Index = 0;
        gc->Is_One_Time_Play = c.one_time;
        build(far_notes(), spread(4, 30, 1));
        start();
        tap(1);   // something of this attempt that must not carry over
        if (c.paused) {
            app->app_pause(true);
            app->frame();
            // With the time scale at 0, the hold can't be measured in scaled time, or the key
            // would never work from this page.
            ASSERT_EQ(lb::Time::scale(), 0.0f);
        }
        // A handle can be tested after its object is destroyed, where a raw pointer from before
        // the reload would dangle.
        const lb::Handle before = lb::find_object("Game_Behaviour")->handle();
        app->key_down(lb::Key::Restart);
        app->run(c.held);
        app->key_up(lb::Key::Restart);
        app->frames(2);
        // Looked up afresh, because a restart replaces the behaviour object that the rig knew.
        Game_Behaviour* now = lb::find_object_of_type<Game_Behaviour>();
        EXPECT_EQ(!lb::is_alive(before), c.restarts);
        if (c.restarts) {
            ASSERT_TRUE(now);
            EXPECT_EQ(now->miss, 0);
            EXPECT_FALSE(now->game_start);   // the countdown again
            EXPECT_EQ(lb::Time::scale(), 1.0f);
        }
    }
}

// Leaving from the pause page has to set the time scale back from 0 to 1, or the next scene would
// start frozen. Scene 0 comes up first, with the callback flag set and tmp_index at 1.
TEST_F(SongRig, MainMenuGoesThroughLoadingWithTimeRunning) {
    build(far_notes(), spread(4, 30, 1));
    start();
    app->app_pause(true);
    app->frame();
    page->Main_Menu_Click();
    app->frame();
    EXPECT_EQ(lb::Time::scale(), 1.0f);
    EXPECT_EQ(scene(), 0);
    EXPECT_TRUE(gc->get_CallBack_State());
    EXPECT_EQ(gc->tmp_index, 1);
}

TEST_F(SongRig, PauseDuringTheCountdownHoldsItAndTheSongStillStartsFromZero) {
    build(far_notes(), spread(4, 30, 1));
    // Plain frames instead of start(), so that the pause lands before the game has started.
    app->frames(30);
    app->app_pause(true);
    app->frame();
    // Five seconds under the pause must not use up any of the countdown.
    app->run(5);
    EXPECT_FALSE(gb->game_start);
    EXPECT_FALSE(song->is_playing());
    page->Resume_Click();
    start();
    EXPECT_TRUE(song->is_playing());
    // A small allowance rather than exactly zero, yet far below the five seconds spent paused,
    // which must not show up in the song's position.
    EXPECT_LT(song->time(), 0.05f);
}
