// Win and lose screens: rewards, best scores, targets, the claim and the continue.
#include <gtest/gtest.h>

#include "ads/admob_manager.h"
#include "frontend/click_effect_callback.h"
#include "frontend/losescreen_controller.h"
#include "frontend/script_animation.h"
#include "frontend/wonscene_controller.h"
#include "menu_fixture.h"

namespace frontend_test {
namespace {

// Plays the two result screens, scene 4 for a win and scene 5 for a loss, against a scripted ad
// service and an in-memory store. A test first leaves a match result in the Game_Counter with
// finished, then opens the scene, whose arrival pays the reward and records the score. It then
// reads labels, stored keys and button targets, or waits for the buttons and clicks them. The
// order matters, because the screens read the result as they start. Coins exist twice, in the
// counter and in the store, and both begin at 1000 here.
class Results : public MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        first_run_done(1000);
    }
    // The result the match controller leaves behind.
    void finished(bool freeplay, int32_t index, int32_t score, int32_t combo, int32_t misses, int32_t hard = 0,
                  bool one_time = false) {
        // The counter outlives scene changes, so every mode field is written each time; otherwise
        // a second finished in the same test would inherit the difficulty or the one-time flag of
        // the first.
        gc().is_FreePlay_Mode = freeplay;
        gc().Mod_Index = index;
        gc().hard_level = hard;
        gc().Is_One_Time_Play = one_time;
        gc().update_game_data(score, combo, misses);
    }
    // Reads the stored coins, not the counter's copy, so a reward that was paid in memory but
    // never saved fails the test.
    int32_t balance() { return store().get("Ci888", 0); }
    // Buttons appear 2 s after arrival.
    void wait_for_buttons() { app.run(2.1); }
    template <class T>
    T* ctl() { return lb::find_object_of_type<T>(); }
};

// --- win ------------------------------------------------------------------

struct WinCase {
    // Becomes the last part of the test's name, so it must be unique and hold only letters, digits
    // and underscores.
    const char* what;
    bool freeplay;
    int32_t index, score, combo, hard;
    int32_t reward;
};

// Results is a plain fixture; the added interface is what gives its tests GetParam.
class WinReward : public Results, public ::testing::WithParamInterface<WinCase> {};

TEST_P(WinReward, PaysAndShowsTheReward) {
    const WinCase& c = GetParam();
    finished(c.freeplay, c.index, c.score, c.combo, 3, c.hard);
    open(4);
    EXPECT_EQ(text_of("Coins_Reward_Text"), std::to_string(c.reward));
    EXPECT_EQ(text_of("Score_Text"), "Score: " + std::to_string(c.score));
    EXPECT_EQ(balance(), 1000 + c.reward);
    // Arrival uses up the result: score and combo go back to zero once they are paid, so the next
    // song does not start with them.
    EXPECT_EQ(gc().Score, 0);
    EXPECT_EQ(gc().combo, 0);
}

// The reward is (score + 5 x combo) x (hard + 1) in story mode: (1200 + 150) x 2 = 2700 and (100 +
// 0) x 3 = 300. Free play leaves out the factor, so 1350 is paid even with hard at 2.
INSTANTIATE_TEST_SUITE_P(
    Rewards, WinReward,
    ::testing::Values(WinCase{"story_hard1", false, 1, 1200, 30, 1, 2700},
                      WinCase{"story_hard2", false, 1, 100, 0, 2, 300},
                      WinCase{"freeplay_ignores_difficulty", true, 0, 1200, 30, 2, 1350}),
    [](const auto& info) { return std::string(info.param.what); });

// Two sums have to saturate here. The reward would be (2,000,000,000 + 500,000,000) x 3 =
// 7,500,000,000 and stops at 2,147,483,647; adding that to a balance only 1000 short of the same
// limit must stop there too instead of wrapping to a negative number.
TEST_F(Results, RewardsStopAtTheTopOfTheStoredRange) {
    store().set("Ci888", INT32_MAX - 1000);
    gc().Coins = INT32_MAX - 1000;
    finished(false, 1, 2'000'000'000, 100'000'000, 0, 2);   // (score + 5 x combo) x 3 is past the range
    open(4);
    EXPECT_EQ(text_of("Coins_Reward_Text"), std::to_string(INT32_MAX));
    EXPECT_EQ(balance(), INT32_MAX);
    EXPECT_EQ(gc().Coins, INT32_MAX);
}

// The stored best of song 1 only rises: 500 leaves 800 in place, 900 replaces it.
TEST_F(Results, WinKeepsTheBestScore) {
    store().set("fzeNNN", 800);
    finished(true, 1, 500, 0, 0);
    open(4);
    EXPECT_EQ(store().get("fzeNNN", 0), 800);
    finished(true, 1, 900, 0, 0);
    open(4);
    EXPECT_EQ(store().get("fzeNNN", 0), 900);
}

// A song counts as owned when its key exists, so a stored 0 means bought but without a score yet.
TEST_F(Results, WinOffersTheNextUnlockedSongThroughTheLoadingScene) {
    store().set("fzeNNN", 0);   // song 1 owned
    finished(true, 0, 300, 0, 0);
    open(4);
    wait_for_buttons();
    ASSERT_TRUE(click("Next_Button"));
    // The click itself moves the index on, before the scene changes, so that the loading scene
    // already has the new song to open.
    EXPECT_EQ(gc().Mod_Index, 1);
    ASSERT_TRUE(run_until_scene(kSongOffset + 1));
    EXPECT_TRUE(trace.passed_through(0, kSongOffset + 1));
}

// With nothing to go on to, NEXT leads to the list of the mode played, scene 2 for free play and
// scene 3 for story, and the index stays on the finished entry.
TEST_F(Results, WinWithoutANextSongLeadsToTheSelectionScreen) {
    const struct {
        bool freeplay;
        int32_t index;
        int expected;
    } cases[] = {{true, 1, 2},    // song 2 not owned
                 {true, 4, 2},    // past the last song
                 {false, 1, 3},   // level 2 not open
                 {false, 2, 3}};  // past the last level
    for (const auto& c : cases) {
        // Each case starts with an empty error log, so that the check at the end of the loop
        // speaks for this case alone.
        app.clear_logs();
        finished(c.freeplay, c.index, 100, 0, 0);
        open(4);
        wait_for_buttons();
        ASSERT_TRUE(click("Next_Button"));
        app.run(0.7);
        EXPECT_EQ(scene(), c.expected) << "index " << c.index;
        EXPECT_EQ(gc().Mod_Index, c.index);
        // Winning the last song is no wrong index.
        EXPECT_TRUE(app.error_log().empty()) << app.error_log().front();
    }
}

// A one-time play pays the usual 500 + 5 x 10 = 550.
TEST_F(Results, WonTryPaysThePlainRewardAndStoresNoScore) {
    store().set("fzeNNN", 0);   // the next song is owned, yet a try offers no next
    finished(true, 0, 500, 10, 0, 0, true);
    gc().Mod_Index = 0;
    open(4);
    EXPECT_EQ(text_of("Coins_Reward_Text"), "550");
    EXPECT_EQ(balance(), 1550);
    // The fallback of -1 tells a key that holds 0 from a missing one: song 0 keeps its 0 although
    // 500 was scored.
    EXPECT_EQ(store().get("fTgeru88", -1), 0);
    wait_for_buttons();
    ASSERT_TRUE(click("Next_Button"));
    app.run(0.7);
    EXPECT_EQ(scene(), 2);
}

// Arrival has already paid 550, so a completed video adds the other four parts, 4 x 550 = 2200,
// and the label shows the fivefold total of 2750. A second video adds 2200 again, but the label
// stays at 2750 because it is worked out from the base reward and does not add up the claims.
TEST_F(Results, ClaimPaysFourTimesMoreForEachCompletedVideo) {
    finished(true, 0, 500, 10, 0);
    open(4);
    wait_for_buttons();
    ASSERT_TRUE(click("Claim_Button"));
    EXPECT_EQ(services.ads.ironsource().rewarded_video_placement(), "X5coins");
    app.run(1.2);
    EXPECT_EQ(balance(), 1000 + 550 + 2200);
    EXPECT_EQ(text_of("Coins_Reward_Text"), "2750");
    ASSERT_TRUE(click("Claim_Button"));
    app.run(1.2);
    EXPECT_EQ(balance(), 1000 + 550 + 4400);
    EXPECT_EQ(text_of("Coins_Reward_Text"), "2750");
}

// Only the 550 paid on arrival remains; a video that was skipped leaves both balance and label as
// they were.
TEST_F(Results, SkippedClaimPaysNothing) {
    finished(true, 0, 500, 10, 0);
    open(4);
    wait_for_buttons();
    services.ads.set_mode(lb::headless::AdMode::Skip);
    ASSERT_TRUE(click("Claim_Button"));
    app.run(1.2);
    EXPECT_EQ(balance(), 1550);
    EXPECT_EQ(text_of("Coins_Reward_Text"), "550");
}

// While trying_to_show is set, neither result screen asks for an interstitial. The count covers
// the whole test, so the final 1 belongs to the last arrival alone.
TEST_F(Results, ArrivalRequestsNoInterstitialUnderAnAppOpenAd) {
    Admob_Manager::Instance()->trying_to_show = true;
    finished(true, 0, 10, 0, 0);
    open(4);
    open(5);
    EXPECT_EQ(services.ads.count("interstitial", "requested"), 0);
    Admob_Manager::Instance()->trying_to_show = false;
    open(4);
    EXPECT_EQ(services.ads.count("interstitial", "requested"), 1);
    EXPECT_EQ(services.ads.ironsource().interstitial_placement(), "WonInter");
}

// The flag goes up only after the buttons have appeared, so it is the click that has to respect it
// and not the arrival.
TEST_F(Results, RewardedButtonsDoNothingUnderAnAppOpenAd) {
    const struct {
        int scene;
        const char* button;
    } cases[] = {{4, "Claim_Button"}, {5, "Continue_Button"}};
    for (const auto& c : cases) {
        finished(true, 1, 100, 0, 1);
        open(c.scene);
        wait_for_buttons();
        Admob_Manager::Instance()->trying_to_show = true;
        ASSERT_TRUE(click(c.button));
        app.run(1.2);
        Admob_Manager::Instance()->trying_to_show = false;
        EXPECT_EQ(services.ads.count("rewarded", "requested"), 0) << c.button;
        EXPECT_EQ(scene(), c.scene);
    }
}

// The checks at 1.8 s and 2.1 s lie on either side of the 2 s delay. Until then the button is
// inactive, and find_object does not return inactive objects.
TEST_F(Results, ButtonsAppearTwoSecondsAfterArrival) {
    finished(true, 0, 10, 0, 0);
    open(5);
    app.run(1.8);
    EXPECT_EQ(lb::find_object("Replay_Button"), nullptr);
    app.run(0.3);
    EXPECT_NE(lb::find_object("Replay_Button"), nullptr);
}

// --- lose -----------------------------------------------------------------

TEST_F(Results, StoryLossPaysLikeAWinAndTargetsTheLevel) {
    // Hard level 1 doubles a loss as it does a win: (900 + 5 x 20) x 2 = 2000, on top of the
    // starting 1000.
    finished(false, 2, 900, 20, 7, 1);
    open(5);
    EXPECT_EQ(text_of("Coins_Reward_Text"), "2000");
    EXPECT_EQ(text_of("Miss_Text"), "Miss: 7");
    EXPECT_EQ(balance(), 3000);
    EXPECT_EQ(store().get("fEB88880", 0), 900);
    auto* lose = ctl<LoseScreen_Controller>();
    // Level scenes begin with level 1, since level 0 has none of its own; level n is therefore at
    // kLevelOffset + n - 1, which puts level 2 at 12.
    EXPECT_EQ(lose->Replay_btn->Parameter_Index, kLevelOffset + 1);
    EXPECT_EQ(lose->Menu_btn->Parameter_Index, 3);
}

// Story level 0 is the tutorial, so its replay opens the scene of song 0 at index 6. Free-play
// song 4 replays at 6 + 4 = 10 and story level 1 at 11.
TEST_F(Results, LossTargetsFollowTheSceneTable) {
    const struct {
        bool freeplay;
        int32_t index;
        int replay, menu;
    } cases[] = {{false, 0, kSongOffset, 3}, {true, 4, kSongOffset + 4, 2}, {false, 1, kLevelOffset, 3}};
    for (const auto& c : cases) {
        finished(c.freeplay, c.index, 10, 0, 1);
        open(5);
        auto* lose = ctl<LoseScreen_Controller>();
        EXPECT_EQ(lose->Replay_btn->Parameter_Index, c.replay) << c.index;
        EXPECT_EQ(lose->Menu_btn->Parameter_Index, c.menu) << c.index;
    }
}

// The halving is a whole-number division, so 301 pays 150. With the single try used up, the replay
// button leads to the free-play list instead of the song, and the menu button to the start screen.
TEST_F(Results, LostTryPaysHalfTheRewardAndLeadsToTheMenus) {
    finished(true, 0, 301, 0, 9, 0, true);
    open(5);
    EXPECT_EQ(text_of("Coins_Reward_Text"), "150");
    EXPECT_EQ(balance(), 1150);
    EXPECT_EQ(store().get("fTgeru88", -1), 0);   // no best score for a try
    auto* lose = ctl<LoseScreen_Controller>();
    EXPECT_EQ(lose->Replay_btn->Parameter_Index, 2);
    EXPECT_EQ(lose->Menu_btn->Parameter_Index, 1);
}

// A completed video carries the score of 640 into the resumed song but clears combo and misses, so
// the player does not come back with the misses that ended the run.
TEST_F(Results, CompletedContinueResumesTheSongDirectlyWithItsScore) {
    finished(true, 2, 640, 12, 9);
    open(5);
    wait_for_buttons();
    ASSERT_TRUE(get("Continue_Button")->interactable);
    ASSERT_TRUE(click("Continue_Button"));
    EXPECT_EQ(services.ads.ironsource().rewarded_video_placement(), "LostContinue");
    app.run(1.1);
    app.frame();
    EXPECT_EQ(scene(), kSongOffset + 2);
    EXPECT_TRUE(trace.passed_through(5, kSongOffset + 2));   // not through the loading scene
    // Still set on arrival because the marker scene in place of the song does nothing with it.
    EXPECT_TRUE(gc().process_Backup_Lost_Data);
    EXPECT_EQ(gc().Score, 640);
    EXPECT_EQ(gc().combo, 0);
    EXPECT_EQ(gc().Miss, 0);
}

TEST_F(Results, SkippedContinueResumesNothing) {
    finished(true, 2, 640, 12, 9);
    open(5);
    wait_for_buttons();
    services.ads.set_mode(lb::headless::AdMode::Skip);
    ASSERT_TRUE(click("Continue_Button"));
    app.run(1.2);
    EXPECT_EQ(scene(), 5);
    EXPECT_FALSE(gc().process_Backup_Lost_Data);
}

// Allowed_To_Buckup set to false withdraws the continue for one loss. The lose screen sets it back
// to true itself, or the following loss, which finished does not reset it for, would be refused as
// well.
TEST_F(Results, LossAtTheEndOfTheChartWithdrawsTheContinueOnce) {
    finished(true, 2, 640, 12, 9);
    gc().Allowed_To_Buckup = false;
    open(5);
    wait_for_buttons();
    EXPECT_FALSE(get("Continue_Button")->interactable);
    EXPECT_FALSE(ctl<Script_Animation>()->do_fade);
    EXPECT_TRUE(gc().Allowed_To_Buckup);

    finished(true, 2, 640, 12, 9);   // the next loss, by misses
    open(5);
    wait_for_buttons();
    EXPECT_TRUE(get("Continue_Button")->interactable);
}

// Three ways into a continue are tried after a lost one-time play: the greyed button, the event
// sent straight to the controller, and a reward callback that arrives without a request.
TEST_F(Results, LostTryLeavesNoContinuePending) {
    finished(true, 3, 301, 0, 9, 0, true);
    open(5);
    wait_for_buttons();
    lb::Button* cont = get("Continue_Button");
    ASSERT_NE(cont, nullptr);
    EXPECT_FALSE(cont->interactable);
    EXPECT_EQ(cont->target->color, (lb::Color{0.7075472f, 0.7075472f, 0.7075472f, 1}));

    // Neither the button nor a late completion call may arm a continue.
    ASSERT_TRUE(click("Continue_Button"));
    ASSERT_TRUE(ctl<LoseScreen_Controller>()->object().send_event("process_Continue_Game"));
    app.run(1.2);
    EXPECT_EQ(services.ads.count("rewarded", "requested"), 0);
    ctl<LoseScreen_Controller>()->CompleteMethod(true, "ironSource");
    app.frames(2);
    EXPECT_EQ(scene(), 5);
    EXPECT_FALSE(gc().process_Backup_Lost_Data);

    // The way out leads back to the list with nothing to resume.
    ASSERT_TRUE(click("Replay_Button"));
    ASSERT_TRUE(run_until_scene(2));
    EXPECT_FALSE(gc().process_Backup_Lost_Data);
}

// NEXT leads only to a song that can start: past one that cannot be played
// (a broken imported song, a damaged chart) it goes back to the list.
class NextPastABrokenSong : public Results {
protected:
    // The catalog has to be changed before the base SetUp, which builds the menu scenes and the
    // build list from it.
    void SetUp() override {
        catalog.songs[2].player.reset();   // unlocked but unplayable
        // Level 2 holds songs 3 and 4, so the broken song 2 does not affect it; it needs its own
        // mark.
        catalog.levels[2].available = false;
        Results::SetUp();
    }
};

TEST_F(NextPastABrokenSong, GoesBackToTheListInsteadOfToTheBrokenSong) {
    const struct { bool freeplay; int32_t index; int32_t list; } cases[] = {{true, 1, 2}, {false, 1, 3}};
    for (const auto& c : cases) {
        // Storing a score unlocks the next entry, so being unplayable is the only reason left for
        // NEXT to pass it over.
        if (c.freeplay) gc().Update_FreePlay_Mod_Score(2, 1);   // owned
        else gc().Update_StoryMode_Mod_Score(2, 1);
        finished(c.freeplay, c.index, 500, 10, 0);
        open(4);
        wait_for_buttons();
        auto* next = get<Click_Effect_CallBack>("Next_Button");
        ASSERT_NE(next, nullptr);
        EXPECT_FALSE(ctl<WonScene_Controller>()->is_next_available) << c.freeplay;
        EXPECT_EQ(next->Parameter_Index, c.list) << c.freeplay;
    }
}

}  // namespace
}  // namespace frontend_test
