// Free play: listings, buying with coins, the rewarded one-time try, play.
#include <gtest/gtest.h>

#include "ads/admob_manager.h"
#include "frontend/freeplay_listings.h"
#include "frontend/freeplay_scene_controller.h"
#include "menu_fixture.h"

namespace frontend_test {
namespace {

// Opens the free play scene, index 2, on a catalogue and saved progress set up by the test, clicks
// its buttons and checks the result on the screen, in the store and in the game counter. Saved
// values go into the store before the scene opens, so that its listings start from them. A song is
// owned when its key exists in the store, even with the value 0, which doubles as its best score.
// The later fixtures change the catalogue in their constructors, which gtest runs before SetUp.
class FreePlay : public MenuTest {
protected:
    void open_with(int32_t coins) {
        first_run_done(coins);
        open(2);
    }
    // Ask only about a song whose buy button is on the current page, since the result is
    // dereferenced at once.
    bool buyable(int song) { return get("Buy_Song_" + std::to_string(song))->interactable; }
    bool owned_on_screen(int song) { return lb::find_object("Song_Open_" + std::to_string(song)) != nullptr; }
    FreePlay_Scene_Controller* controller() { return lb::find_object_of_type<FreePlay_Scene_Controller>(); }
};

TEST_F(FreePlay, BuyButtonsFollowTheBalance) {
    open_with(150);
    EXPECT_EQ(text_of("Coins_Text"), "150");
    EXPECT_EQ(text_of("Song_Price_2"), "150");
    EXPECT_TRUE(buyable(1));    // 100
    EXPECT_TRUE(buyable(2));    // 150: exactly covered
    // One coin short, next to the exact match above, this pins the rule to price <= balance.
    EXPECT_FALSE(buyable(3));   // 151
    EXPECT_FALSE(buyable(4));   // 300
    EXPECT_EQ(text_of("Tutorial_Score"), "Score: 0");
}

TEST_F(FreePlay, BuyingSpendsCoinsUnlocksAndRechecksTheOthers) {
    store().set("ezed88", 0);   // song 4 already owned
    open_with(250);
    ASSERT_TRUE(owned_on_screen(4));
    ASSERT_TRUE(click("Buy_Song_1"));
    EXPECT_EQ(text_of("Coins_Text"), "150");
    // 250 - 100 = 150 has to appear in three places that could drift apart: the label, the store
    // and the counter.
    EXPECT_EQ(store().get("Ci888", 0), 150);
    EXPECT_EQ(gc().Coins, 150);
    EXPECT_TRUE(store().has("fzeNNN"));
    // The default of -1 tells a stored 0 from a missing key.
    EXPECT_EQ(store().get("fzeNNN", -1), 0);
    EXPECT_TRUE(owned_on_screen(1));
    EXPECT_TRUE(buyable(2));
    // 250 coins would have covered song 3 at 151, but the 150 left do not, so the purchase must
    // recheck the other buttons.
    EXPECT_FALSE(buyable(3));

    open(2);   // the bought song now shows as owned
    EXPECT_TRUE(owned_on_screen(1));
    EXPECT_EQ(text_of("Song_Score_1"), "Score: 0");
}

TEST_F(FreePlay, TooFewCoinsBuysNothing) {
    open_with(120);
    ASSERT_FALSE(buyable(2));
    EXPECT_TRUE(click("Buy_Song_2"));   // the button is there but not live
    controller()->Buy_Mod(2);           // nor does a direct call spend what is not there
    EXPECT_EQ(store().get("Ci888", 0), 120);
    EXPECT_FALSE(store().has("fezFE880"));
    EXPECT_FALSE(owned_on_screen(2));
    EXPECT_EQ(text_of("Coins_Text"), "120");
}

TEST_F(FreePlay, OutOfRangeListingIsIgnored) {
    open_with(1000);
    // With 1000 coins on hand, a refusal here can only come from the listing number and not from
    // the balance.
    controller()->Buy_Mod(0);
    controller()->Buy_Mod(99);
    EXPECT_EQ(store().get("Ci888", 0), 1000);
}

TEST_F(FreePlay, CompletedTryPlaysTheSongOnceThroughTheLoadingScene) {
    open_with(0);
    gc().hard_level = 2;
    ASSERT_TRUE(click("Try_Song_3"));
    EXPECT_EQ(services.ads.ironsource().rewarded_video_placement(), "LevelOneTry");
    // Half a second falls inside the one-second video, so a scene change now would mean the try
    // was granted too early.
    app.run(0.5);
    EXPECT_EQ(scene(), 2);   // nothing before the video ends
    ASSERT_TRUE(run_until_scene(kSongOffset + 3));   // the scripted video completes after a second
    EXPECT_TRUE(trace.passed_through(0, kSongOffset + 3));
    EXPECT_TRUE(gc().is_FreePlay_Mode);
    EXPECT_TRUE(gc().Is_One_Time_Play);
    EXPECT_EQ(gc().Mod_Index, 0);             // a try does not select the song
    EXPECT_FALSE(store().has("fezz88"));      // and does not unlock it
    EXPECT_EQ(services.ads.count("rewarded", "completed"), 1);
}

TEST_F(FreePlay, SkippedTryStaysAndReleasesTheAdFlag) {
    open_with(0);
    services.ads.set_mode(lb::headless::AdMode::Skip);
    ASSERT_TRUE(click("Try_Song_3"));
    EXPECT_TRUE(Admob_Manager::Instance()->other_ads_showing());
    // 1.2 s is past the end of the one-second video, so staying in scene 2 is the outcome of the
    // skip and not just the wait for it.
    app.run(1.2);
    EXPECT_EQ(scene(), 2);
    EXPECT_FALSE(gc().Is_One_Time_Play);
    // The completion call fell within the 1.2 s already run, so 6.5 s more covers the whole 6 s
    // delay.
    app.run(6.5);   // released 6 s after the completion call
    EXPECT_FALSE(Admob_Manager::Instance()->other_ads_showing());
}

TEST_F(FreePlay, TryIsIgnoredWhileAnAppOpenAdIsUp) {
    open_with(0);
    Admob_Manager::Instance()->trying_to_show = true;
    ASSERT_TRUE(click("Try_Song_3"));
    // Counting requests shows that the click is dropped before an ad is even asked for.
    EXPECT_EQ(services.ads.count("rewarded", "requested"), 0);
}

TEST_F(FreePlay, PlayingAnOwnedSongSelectsItAndClearsAnEarlierTry) {
    store().set("fezFE880", 420);   // song 2 owned, best 420
    open_with(0);
    EXPECT_EQ(text_of("Song_Score_2"), "Score: 420");
    // Leftovers of an earlier try: if playing an owned song kept them, it would run as a one-time
    // play at the old difficulty.
    gc().Is_One_Time_Play = true;
    gc().hard_level = 2;
    ASSERT_TRUE(click("Play_Song_2"));
    EXPECT_TRUE(gc().is_FreePlay_Mode);
    EXPECT_EQ(gc().Mod_Index, 2);
    EXPECT_FALSE(gc().Is_One_Time_Play);
    EXPECT_EQ(gc().hard_level, 0);
    EXPECT_TRUE(run_until_scene(kSongOffset + 2));
}

TEST_F(FreePlay, TutorialPlaysSongZero) {
    open_with(0);
    // Both values are set wrong on purpose, so the checks below pass only if the click writes
    // them.
    gc().Mod_Index = 3;
    gc().is_FreePlay_Mode = false;
    ASSERT_TRUE(click("Play_Tutorial"));
    EXPECT_TRUE(gc().is_FreePlay_Mode);
    EXPECT_EQ(gc().Mod_Index, 0);
    EXPECT_TRUE(run_until_scene(kSongOffset));
}

}  // namespace
}  // namespace frontend_test

namespace frontend_test {
namespace {

// More songs than fit on one screen: six listings a page.
class FreePlayPages : public MenuTest {
protected:
    // The loop numbers continue the catalogue's own songs 0 to 4, because a listing's number is
    // its position in the vector. That makes eight priced listings, 1 to 8, with the tutorial
    // apart from them.
    FreePlayPages() {
        for (int i = 5; i < 9; ++i) {
            lb::SongDef s;
            s.id = "song" + std::to_string(i);
            s.title = "Song " + std::to_string(i);
            s.price = 50;
            s.player = s.opponent = catalog.songs[1].player;   // playable like the others
            catalog.songs.push_back(s);
        }
    }
};

// A song whose files are broken keeps its row (and its save's place) but
// offers nothing to buy or try.
class UnplayableSong : public MenuTest {
protected:
    // The entry is emptied but not erased: erasing it would move song 3 into place 2 and shift
    // every later number.
    UnplayableSong() {
        catalog.songs[2].player = nullptr;
        catalog.songs[2].opponent = nullptr;
    }
};

TEST_F(UnplayableSong, HasNothingToBuyOrTry) {
    first_run_done(1000);
    open(2);
    EXPECT_EQ(lb::find_object("Buy_Song_2"), nullptr);
    EXPECT_EQ(lb::find_object("Try_Song_2"), nullptr);
    EXPECT_NE(lb::find_object("Song_Unavailable_2"), nullptr);
    // Song 3 keeps its number and stays on sale beside the broken one; 1000 coins rule out the
    // price as a reason for what song 2 lacks.
    ASSERT_NE(lb::find_object("Buy_Song_3"), nullptr);
    EXPECT_TRUE(get("Buy_Song_3")->interactable);
}

TEST_F(FreePlayPages, PagesShowTheirListingsOnly) {
    first_run_done(1000);
    open(2);
    // Eight listings at six a page make two pages: 1 to 6, then 7 and 8.
    EXPECT_EQ(text_of("Page_Text"), "1 / 2");
    EXPECT_NE(lb::find_object("Buy_Song_6"), nullptr);
    EXPECT_EQ(lb::find_object("Buy_Song_7"), nullptr);
    EXPECT_FALSE(get("Prev_Page_Button")->interactable);
    ASSERT_TRUE(click("Next_Page_Button"));
    EXPECT_EQ(text_of("Page_Text"), "2 / 2");
    EXPECT_EQ(lb::find_object("Buy_Song_1"), nullptr);
    ASSERT_NE(lb::find_object("Buy_Song_8"), nullptr);
    EXPECT_EQ(text_of("Song_Price_8"), "50");
    EXPECT_TRUE(get("Buy_Song_8")->interactable);
    ASSERT_TRUE(click("Buy_Song_8"));
    EXPECT_EQ(store().get("Ci888", 0), 950);
    // Still disabled after the purchase, so buying did not send the player back to page 1.
    EXPECT_FALSE(get("Next_Page_Button")->interactable);
}

}  // namespace
}  // namespace frontend_test
