// Story mode selection: the unlock pass, browsing, difficulty and start.
#include <gtest/gtest.h>

#include "frontend/click_effect_callback.h"
#include "frontend/storymode_controller.h"
#include "menu_fixture.h"

namespace frontend_test {
namespace {

// Story mode is driven through its own buttons and checked through the controller, the game state,
// the saved keys and the shown text. The store is filled before open(3), because the unlock
// results are checked as soon as that call returns. ctl() searches for the controller at each call
// instead of keeping a pointer. live() is false both for a button that cannot be found and for one
// that is not interactable.
class Story : public MenuTest {
protected:
    StoryMode_Controller* ctl() { return lb::find_object_of_type<StoryMode_Controller>(); }
    bool live(std::string_view name) {
        lb::Button* b = get(name);
        return b && b->interactable;
    }
};

TEST_F(Story, OwningEverySongOfARunOpensThatLevelOnly) {
    first_run_done(0);
    // The key being there is what counts as owning the song: a stored 0 is enough.
    store().set("fzeNNN", 0);     // song 1
    store().set("fezFE880", 0);   // song 2 -> level 1 complete
    store().set("fezz88", 0);     // song 3, but not 4 -> level 2 stays shut
    open(3);
    EXPECT_TRUE(ctl()->StoryMode_Levels[1].is_Opened);
    // The fallback is -1, so reading 0 proves that opening the level also saved its key.
    EXPECT_EQ(store().get("fzeNfeZENN", -1), 0);
    EXPECT_FALSE(ctl()->StoryMode_Levels[2].is_Opened);
    EXPECT_FALSE(store().has("fEB88880"));
    EXPECT_EQ(text_of("Level_Score_Text"), "Score: 0");
}

TEST_F(Story, LaterRunCanOpenWithoutTheEarlierOne) {
    first_run_done(0);
    store().set("fezz88", 0);
    store().set("ezed88", 0);
    open(3);
    EXPECT_FALSE(ctl()->StoryMode_Levels[1].is_Opened);
    EXPECT_TRUE(ctl()->StoryMode_Levels[2].is_Opened);
}

TEST_F(Story, ExistingLevelKeyKeepsItOpen) {
    first_run_done(0);
    store().set("fzeNfeZENN", 900);
    open(3);
    EXPECT_TRUE(ctl()->StoryMode_Levels[1].is_Opened);
    // Writing the starting 0 again would wipe the player's best score.
    EXPECT_EQ(store().get("fzeNfeZENN", 0), 900);
}

TEST_F(Story, BrowsingShowsLockAndRestoresTheOpenLevel) {
    first_run_done(0);
    store().set("fzeNfeZENN", 640);   // level 1 open with a best score
    open(3);
    EXPECT_FALSE(live("Level_Left_Button"));
    ASSERT_TRUE(click("Level_Right_Button"));
    EXPECT_EQ(text_of("Track_Text"), "Song 1\nSong 2\n");
    EXPECT_EQ(text_of("Level_Score_Text"), "Score: 640");
    // Level 1 maps to kLevelOffset itself; the tutorial level before it starts at kSongOffset
    // instead.
    EXPECT_EQ(ctl()->Start_Button->Parameter_Index, kLevelOffset);
    EXPECT_TRUE(live("Level_Left_Button"));

    ASSERT_TRUE(click("Level_Right_Button"));   // level 2: locked, last
    EXPECT_FALSE(live("Level_Right_Button"));
    EXPECT_NE(lb::find_object("Level_Locked"), nullptr);
    EXPECT_EQ(lb::find_object("Start_Level_Button"), nullptr);

    ASSERT_TRUE(click("Level_Left_Button"));
    ASSERT_TRUE(click("Level_Left_Button"));   // back to the tutorial level
    EXPECT_FALSE(live("Level_Left_Button"));
    EXPECT_TRUE(live("Level_Right_Button"));
    EXPECT_EQ(text_of("Track_Text"), "Tutorial");
    EXPECT_EQ(ctl()->Start_Button->Parameter_Index, kSongOffset);
    EXPECT_NE(lb::find_object("Start_Level_Button"), nullptr);
}

TEST_F(Story, DifficultyWrapsBothWays) {
    first_run_done(0);
    open(3);
    ASSERT_TRUE(click("Difficulty_Left_Button"));
    EXPECT_EQ(text_of("Difficulty_Text"), "HARD");
    // EASY is 0 and HARD is 2, so left from 0 wraps to 2 and right from 2 wraps to 0.
    EXPECT_EQ(gc().hard_level, 2);
    ASSERT_TRUE(click("Difficulty_Right_Button"));
    EXPECT_EQ(text_of("Difficulty_Text"), "EASY");
    EXPECT_EQ(gc().hard_level, 0);
}

TEST_F(Story, StartSelectsTheLevelInStoryModeAndKeepsTheDifficulty) {
    first_run_done(0);
    store().set("fzeNfeZENN", 0);
    open(3);
    // Set after opening, so the check below passes only if starting a level clears it.
    gc().is_FreePlay_Mode = true;
    ASSERT_TRUE(click("Difficulty_Right_Button"));
    ASSERT_TRUE(click("Level_Right_Button"));
    ASSERT_TRUE(click("Start_Level_Button"));
    EXPECT_FALSE(gc().is_FreePlay_Mode);
    EXPECT_EQ(gc().Mod_Index, 1);
    // One step right from EASY gives 1, and browsing to another level must not reset it.
    EXPECT_EQ(gc().get_Hard_Level(), 1);
    ASSERT_TRUE(run_until_scene(kLevelOffset));
    EXPECT_TRUE(trace.passed_through(0, kLevelOffset));   // songs load through the loading scene
}

}  // namespace
}  // namespace frontend_test
