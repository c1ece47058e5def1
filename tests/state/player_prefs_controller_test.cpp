// The saved keys are the save-file format: a changed or duplicated key loses
// or shares a player's progress, so they are checked against literal texts.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "headless/app.h"
#include "state/player_prefs_controller.h"

namespace {

using Prefs = PlayerPrefsController;

// The compared rows include the first and last of each list and some between, so an entry inserted
// or removed ahead of one shifts its text and fails here. Dropping entry 3, for example, would
// move the text of entry 17 to entry 16.
TEST(PlayerPrefsController, KeysAreTheSavedFormat) {
    EXPECT_EQ(Prefs::COINS_KEY, "Ci888");
    EXPECT_EQ(Prefs::IS_TuTo_Done_KEY, "Lgg00");
    EXPECT_EQ(Prefs::Vibrator, "fr77JFF");
    EXPECT_EQ(Prefs::did_Rate_Us, "fhze88Hfuzeh");
    // The sizes are asserted, not just expected, because the lines below index up to 40 and 14. A
    // shorter list ends the test here instead of being read past its end.
    ASSERT_EQ(Prefs::FreePlay_Keys.size(), 41u);
    ASSERT_EQ(Prefs::StoryMode_Keys.size(), 15u);
    EXPECT_EQ(Prefs::FreePlay_Keys[0], "fTgeru88");
    EXPECT_EQ(Prefs::FreePlay_Keys[17], "ceBuubuee");
    EXPECT_EQ(Prefs::FreePlay_Keys[25], "004JHFzaz");
    EXPECT_EQ(Prefs::FreePlay_Keys[40], "feznewKey558");
    EXPECT_EQ(Prefs::StoryMode_Keys[0], "frfFE77V");
    EXPECT_EQ(Prefs::StoryMode_Keys[8], "kizB50");
    EXPECT_EQ(Prefs::StoryMode_Keys[14], "newStoryModeKey4f4");

    // No two facts may share a key.
    std::set<std::string_view> all{Prefs::COINS_KEY, Prefs::IS_TuTo_Done_KEY, Prefs::Vibrator, Prefs::did_Rate_Us};
    all.insert(Prefs::FreePlay_Keys.begin(), Prefs::FreePlay_Keys.end());
    all.insert(Prefs::StoryMode_Keys.begin(), Prefs::StoryMode_Keys.end());
    // A set drops repeats, so the total of 60 is reached only if all the texts differ. One key
    // shared by two entries would give 59.
    EXPECT_EQ(all.size(), 4u + 41u + 15u);
}

// GoogleTest builds a new fixture object for each test, so each one starts with its own App. The
// static Prefs calls take no store argument; the tests follow their effect through this app's
// store and logs.
class PrefsTest : public ::testing::Test {
protected:
    lb::headless::App app;
    // The reference is taken from app, so it must stay declared after it: members are initialised
    // in declaration order.
    lb::MemoryStore& store = app.memory_store();
};

TEST_F(PrefsTest, FreshInstallReadsZeroAndFalse) {
    EXPECT_EQ(Prefs::GetCoinsData(), 0);
    EXPECT_FALSE(Prefs::GetCoinsDataCondition());
    EXPECT_FALSE(Prefs::Get_Is_TuTo_Done_Data());
    EXPECT_FALSE(Prefs::Get_Vibrator_Data());
    EXPECT_FALSE(Prefs::Get_Vibrator_Data_State());
    EXPECT_FALSE(Prefs::Get_Rate_Us_Data());
    for (int32_t i = 0; i < 41; ++i) {
        EXPECT_EQ(Prefs::Get_FreePlay_Mod_Score(i), 0);
        EXPECT_FALSE(Prefs::Get_FreePlay_Mod_Condition(i)) << i;
    }
    for (int32_t i = 0; i < 15; ++i) {
        EXPECT_EQ(Prefs::Get_StoryMode_Mod_Score(i), 0);
        EXPECT_FALSE(Prefs::Get_StoryMode_Mod_Condition(i)) << i;
    }
    // The reads above must not leave a row behind. The Condition methods report whether a value
    // was stored, so a getter that saved its default of 0 would make a song look owned.
    EXPECT_TRUE(store.values().empty());
    EXPECT_TRUE(app.error_log().empty());
}

TEST_F(PrefsTest, ScoresGoUnderTheirOwnRowOnly) {
    // Same-looking keys of a song and a level stay apart.
    Prefs::Set_FreePlay_Mod_Score(6, 0);
    Prefs::Set_StoryMode_Mod_Score(6, 900);
    Prefs::Set_FreePlay_Mod_Score(4, 310);
    // The whole map is compared, so a stray write to any other row fails too. Index 6 is used in
    // both lists and has to end up under two different keys.
    EXPECT_EQ(store.values(), (std::map<std::string, int32_t, std::less<>>{
                                  {"DEdL04", 0}, {"DEdL04lhgfj", 900}, {"ezed88", 310}}));
    // Owned with no score yet: available, score 0.
    EXPECT_TRUE(Prefs::Get_FreePlay_Mod_Condition(6));
    EXPECT_EQ(Prefs::Get_FreePlay_Mod_Score(6), 0);
    EXPECT_FALSE(Prefs::Get_StoryMode_Mod_Condition(4));
    EXPECT_EQ(Prefs::Get_StoryMode_Mod_Score(6), 900);
    Prefs::Set_FreePlay_Mod_Score(40, 12);
    // The second argument is what get returns for a missing key. With -1 a lost write cannot pass
    // for the stored 12.
    EXPECT_EQ(store.get("feznewKey558", -1), 12);
    EXPECT_TRUE(app.error_log().empty());
}

TEST_F(PrefsTest, FlagsAreOneAndZeroAndAnyNonZeroReadsTrue) {
    struct Flag {
        std::string_view key;
        std::function<void(bool)> set;
        std::function<bool()> get;
    };
    // Each row ties a literal key to its setter and getter, so a pair wired to another flag's key
    // fails on the store checks below.
    const Flag flags[] = {
        {"Lgg00", Prefs::Set_Is_TuTo_Done_Data, Prefs::Get_Is_TuTo_Done_Data},
        {"fr77JFF", Prefs::Set_Vibrator_Data, Prefs::Get_Vibrator_Data},
        {"fhze88Hfuzeh", Prefs::Set_Rate_Us_Data, Prefs::Get_Rate_Us_Data},
    };
    for (const Flag& f : flags) {
        f.set(true);
        EXPECT_EQ(store.get(f.key, -1), 1) << f.key;
        f.set(false);
        EXPECT_EQ(store.get(f.key, -1), 0) << f.key;
        // Setting false keeps the row with a 0 in it and does not erase it. That is what lets
        // Get_Vibrator_Data_State be true below while the flag itself is off.
        EXPECT_TRUE(store.has(f.key));
        EXPECT_FALSE(f.get());
        // The value goes straight into the store because the setter writes just 1 or 0. The getter
        // must test for non-zero, not for equality with 1 or for a positive number.
        store.set(f.key, 2);
        EXPECT_TRUE(f.get()) << f.key;
        store.set(f.key, -1);
        EXPECT_TRUE(f.get()) << f.key;
    }
    // Writing false still records that the setting was chosen.
    EXPECT_TRUE(Prefs::Get_Vibrator_Data_State());
}

TEST_F(PrefsTest, CoinsRoundTripIncludingNegative) {
    Prefs::SetCoinsData(-20);
    // A negative balance still counts as stored, so the condition cannot be a test for coins above
    // zero.
    EXPECT_TRUE(Prefs::GetCoinsDataCondition());
    EXPECT_EQ(Prefs::GetCoinsData(), -20);
    EXPECT_EQ(store.get("Ci888", 0), -20);
}

TEST_F(PrefsTest, IndexOutsideAKeyListIsLoggedAndTouchesNothing) {
    // 41 is the first index past the valid range 0 to 40, and 15 the first past 0 to 14. The lines
    // are compared whole, and the two lists word theirs differently.
    const std::string freeplay41 =
        "Wrong Indexing:41 -> FreePlay_Keys Length:41,Fix by Adding Data Key Here in FreePlay_Keys";
    const std::string story15 =
        "Wrong Indexing:15 and StoryMode_Keys Lenght:15,Fix by Adding Data Key Here in StoryMode_Keys";
    struct Case {
        const char* what;
        std::function<int()> call;   // the result as an int (0 / false expected)
        std::string line;
    };
    const Case cases[] = {
        {"free-play read", [] { return Prefs::Get_FreePlay_Mod_Score(41); }, freeplay41},
        {"free-play has", [] { return int(Prefs::Get_FreePlay_Mod_Condition(41)); }, freeplay41},
        {"free-play write", [] { Prefs::Set_FreePlay_Mod_Score(41, 500); return 0; }, freeplay41},
        {"story read", [] { return Prefs::Get_StoryMode_Mod_Score(15); }, story15},
        {"story has", [] { return int(Prefs::Get_StoryMode_Mod_Condition(15)); }, story15},
        {"story write", [] { Prefs::Set_StoryMode_Mod_Score(15, 500); return 0; }, story15},
        {"far beyond", [] { return Prefs::Get_FreePlay_Mod_Score(1000); },
         "Wrong Indexing:1000 -> FreePlay_Keys Length:41,Fix by Adding Data Key Here in FreePlay_Keys"},
        // Never read in front of the list.
        {"negative", [] { return int(Prefs::Get_StoryMode_Mod_Condition(-1)); },
         "Wrong Indexing:-1 and StoryMode_Keys Lenght:15,Fix by Adding Data Key Here in StoryMode_Keys"},
    };
    for (const Case& c : cases) {
        // Without this the second case would find two lines in the log and fail the comparison
        // with a single one.
        app.clear_logs();
        EXPECT_EQ(c.call(), 0) << c.what;
        EXPECT_EQ(app.error_log(), std::vector<std::string>{c.line}) << c.what;
        EXPECT_TRUE(app.info_log().empty()) << c.what;
    }
    // Checked after all cases, so it also covers the two that tried to write 500.
    EXPECT_TRUE(store.values().empty());
}

}  // namespace
