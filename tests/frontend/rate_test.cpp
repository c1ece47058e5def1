// The rate prompt: when it shows, the stars, rating and the review fallbacks.
#include <gtest/gtest.h>

#include <algorithm>

#include "ads/admob_manager.h"
#include "engine/services.h"
#include "frontend/rateus.h"
#include "menu_fixture.h"

namespace frontend_test {
namespace {

// Drives the prompt through the game counter. Song starts raise rate_us_games_counter, and opening
// a menu scene then decides whether the panel shows, so start_songs has to come before open. Every
// test begins after a finished first run with 100 coins and no rating stored.
class Rate : public MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        first_run_done(100);
    }
    // Song scenes count one start each.
    void start_songs(int n) {
        // Calls the counter directly because the fixture's song scenes only create a marker and
        // count nothing.
        for (int i = 0; i < n; ++i) gc().Add_In_Game_Counter();
    }
    // find_object does not return hidden objects, so a closed panel reads the same as a missing
    // one.
    bool panel_up() { return lb::find_object("Rate_Panel") != nullptr; }
    // Finds the component even while the panel is closed, which the review tests rely on when they
    // open scene 1 without any song starts.
    RateUs* rate() { return lb::find_object_of_type<RateUs>(); }
    // Compares whole lines, so a longer line that merely contains the text does not count.
    bool logged(std::string_view line) {
        const auto& log = app.info_log();
        return std::find(log.begin(), log.end(), line) != log.end();
    }
    static constexpr const char* kLink = "market://details?id=com.lanebeat.game";
};

TEST_F(Rate, ShowsAfterFiveSongStartsAndCountsAgain) {
    start_songs(4);
    open(1);
    EXPECT_FALSE(panel_up());
    start_songs(1);
    open(2);
    EXPECT_TRUE(panel_up());
    // Showing the prompt is what resets the counter, not the player's answer. After "Later"
    // another five starts are therefore needed.
    EXPECT_EQ(gc().rate_us_games_counter, 0);
    // While the panel is up it counts as another ad for the ad manager.
    EXPECT_TRUE(Admob_Manager::Instance()->other_ads_showing());

    ASSERT_TRUE(click("Later_Button"));
    EXPECT_FALSE(panel_up());
    EXPECT_FALSE(store().has("fhze88Hfuzeh"));
    open(3);
    EXPECT_FALSE(panel_up());
    start_songs(5);
    open(3);
    EXPECT_TRUE(panel_up());
}

TEST_F(Rate, RatedPlayerIsNeverAsked) {
    store().set("fhze88Hfuzeh", 2);   // any non-zero value counts
    start_songs(12);
    open(1);
    EXPECT_FALSE(panel_up());
    // The counter keeps its 12 because only a shown prompt resets it.
    EXPECT_EQ(gc().rate_us_games_counter, 12);
}

TEST_F(Rate, StarsLightUpToTheChoiceAndArmTheRateButton) {
    start_songs(5);
    open(1);
    ASSERT_FALSE(get("Rate_Button")->interactable);
    ASSERT_TRUE(click("Star_3"));
    RateUs* r = rate();
    // Button names count from 1 and the Stars array from 0, so Star_3 lights indices 0, 1 and 2.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(r->Stars[size_t(i)]->color, i < 3 ? r->On_Star : r->Off_Star) << "star " << i;
    EXPECT_TRUE(get("Rate_Button")->interactable);
    EXPECT_EQ(r->stars_Given, 3);
}

TEST_F(Rate, RatingLogsItsLineSetsTheFlagAndOpensTheStorePage) {
    const struct {
        const char* star;
        const char* line;
    } cases[] = {{"Star_1", "oh god just stop it"}, {"Star_2", "oh god just stop it"}, {"Star_3", "vote"},
                 {"Star_5", "vote"}};
    for (const auto& c : cases) {
        // The previous round stored a 1, which would keep the panel closed. A stored 0 counts as
        // not rated even though the key is present.
        store().set("fhze88Hfuzeh", 0);
        // Without this, the "vote" line of the Star_3 round would also satisfy the Star_5 round.
        app.clear_logs();
        start_songs(5);
        open(1);
        ASSERT_TRUE(click(c.star));
        ASSERT_TRUE(click("Rate_Button"));
        EXPECT_TRUE(logged(c.line)) << c.star;
        EXPECT_EQ(store().get("fhze88Hfuzeh", 0), 1);
        EXPECT_FALSE(panel_up());
    }
    // Off the phone the store page opens straight away, once per rating.
    ASSERT_EQ(app.opened_urls().size(), 4u);
    EXPECT_EQ(app.opened_urls().back(), kLink);
    start_songs(5);
    open(1);
    EXPECT_FALSE(panel_up());
}

TEST_F(Rate, InAppReviewFallsBackToTheStorePageOnAnyError) {
    const struct {
        bool request_ok, launch_ok;
        size_t links;
    } cases[] = {{true, true, 0}, {false, true, 1}, {true, false, 1}};
    for (const auto& c : cases) {
        services.review.set_request_succeeds(c.request_ok);
        services.review.set_launch_succeeds(c.launch_ok);
        // The list of opened pages grows over the rounds, so each round compares only its own
        // growth.
        const size_t before = app.opened_urls().size();
        open(1);
        // Fetched again in every round, since open(1) builds the scene anew and an earlier pointer
        // would be stale.
        RateUs* r = rate();
        ASSERT_NE(r, nullptr);
        r->do_In_App_Review();
        app.run(3);
        EXPECT_EQ(app.opened_urls().size() - before, c.links)
            << "request " << c.request_ok << " launch " << c.launch_ok;
        EXPECT_EQ(r->_playReviewInfo, nullptr);
        if (c.links) {
            EXPECT_EQ(app.opened_urls().back(), kLink);
        }
    }
}

TEST_F(Rate, ReviewRoutineOutlivesThePanel) {
    // A failing request makes the outcome visible: the store page can open only if the routine
    // kept running after the panel closed.
    services.review.set_request_succeeds(false);
    start_songs(5);
    open(1);
    ASSERT_TRUE(click("Star_4"));
    rate()->do_In_App_Review();   // what the rate button does on a phone
    ASSERT_TRUE(click("Later_Button"));
    EXPECT_FALSE(panel_up());
    app.run(3);
    ASSERT_FALSE(app.opened_urls().empty());
    EXPECT_EQ(app.opened_urls().back(), kLink);
}

TEST_F(Rate, LeavingTheScreenMidReviewIsSafe) {
    open(1);
    rate()->do_In_App_Review();
    open(2);   // the routine ends with its screen; a late reply must not touch it
    // Gives the pending reply time to arrive after scene 1 and its RateUs are gone. There is no
    // value to compare, so reaching the end is the result.
    app.run(3);
    SUCCEED();
}

}  // namespace
}  // namespace frontend_test
