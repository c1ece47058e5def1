// Game_Counter: first run, coins, the best-score/unlock rule, index ranges,
// the hand-over fields between scenes and the one-per-run lifetime.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <optional>
#include <string>

#include "headless/app.h"
#include "platform/engine.h"
#include "state/game_counter.h"

namespace {

// Drives one live Game_Counter inside a headless app and checks it from two sides: what its
// methods answer and what ends up in the key-value store. The fixture builds the component, sets
// its lengths and offsets and runs a frame, so each TEST_F starts from a fresh store. The plain
// TESTs build their own app instead, because they need several launches over one store or several
// scenes within one run. Many checks read a value twice or compare the whole store or log, since
// some getters clear what they return and a refused call must leave no trace.
class GameCounterTest : public ::testing::Test {
protected:
    lb::headless::App app;
    // A reference into app, so app has to be declared above it. Writing through it changes the
    // very store the component reads.
    lb::MemoryStore& store = app.memory_store();
    Game_Counter* gc = nullptr;

    void SetUp() override {
        gc = lb::create_object("Game_Counter")->add<Game_Counter>();
        // 20 and 8 are the first indices out of range; the index tests below use exactly these two
        // numbers.
        gc->freeplay_levels_length = 20;
        gc->storyMode_levels_length = 8;
        gc->FreePlay_Levels_Offset = 6;
        gc->StoryMode_Levels_Offset = 26;
        app.frame();
    }
};

TEST_F(GameCounterTest, FirstRunStoresStartingCoinsAndOpensOnlyTheTutorial) {
    EXPECT_EQ(gc->Get_Coins(), 100);
    // The fallback of -1 tells a missing key from a stored amount: reading the coins must also
    // have saved the 100.
    EXPECT_EQ(store.get("Ci888", -1), 100);
    gc->Set_Tutoriel_State(true);
    gc->Process_Game_Init();
    EXPECT_TRUE(gc->get_Tutoriel_State());
    for (int32_t i = 0; i < gc->freeplay_levels_length; ++i) {
        EXPECT_EQ(gc->is_FreePlay_Mod_Available(i), i == 0) << i;
        // A locked song and an unlocked but unplayed one both answer 0, so the score alone can't
        // tell them apart; the line above does that.
        EXPECT_EQ(gc->Get_FreePlay_Mod_Score(i), 0);
    }
    for (int32_t i = 0; i < gc->storyMode_levels_length; ++i)
        EXPECT_EQ(gc->is_StoryMode_Mod_Available(i), i == 0) << i;
    // The whole map is compared, not single keys. The loops above asked about 20 songs and 8
    // levels, and a query that created keys would show up here as extra entries.
    EXPECT_EQ(store.values(), (std::map<std::string, int32_t, std::less<>>{
                                  {"Ci888", 100}, {"Lgg00", 1}, {"fTgeru88", 0}, {"frfFE77V", 0}}));
    EXPECT_TRUE(app.error_log().empty());
}

TEST_F(GameCounterTest, StoredBalanceWinsOverMemoryAndEveryChangeIsSaved) {
    // Written behind the component's back. Get_Coins has to go to the store again, and it also
    // refreshes the public Coins field checked two lines down.
    store.set("Ci888", 250);
    EXPECT_EQ(gc->Get_Coins(), 250);
    EXPECT_EQ(gc->Coins, 250);
    gc->Update_Coins(-200);   // buying a song
    EXPECT_EQ(store.get("Ci888", 0), 50);
    gc->Update_Coins(1350);   // a reward
    EXPECT_EQ(store.get("Ci888", 0), 1400);
    EXPECT_EQ(gc->Get_Coins(), 1400);
}

// Sums stop at the ends of the stored range instead of wrapping round (a
// balance near the top plus a win once went negative and was saved).
TEST_F(GameCounterTest, CoinAndRewardSumsStopAtTheStoredRange) {
    // The first case passes the top by 1250 and the third passes the bottom by 195, so both stop
    // at the limit. The last one shows that the floor is the type's minimum and not zero: 100 -
    // 250 is kept as -150.
    const struct {
        int32_t balance, add, want;
    } cases[] = {{INT32_MAX - 100, 1350, INT32_MAX},
                 {INT32_MAX, INT32_MAX, INT32_MAX},
                 {INT32_MIN + 5, -200, INT32_MIN},
                 {100, -250, -150}};
    for (const auto& c : cases) {
        store.set("Ci888", c.balance);
        // Brings the in-memory balance in line with the case before the sum; without a correct
        // start the checks after it would mean nothing, hence ASSERT.
        ASSERT_EQ(gc->Get_Coins(), c.balance);
        EXPECT_TRUE(gc->Update_Coins(c.add));
        EXPECT_EQ(store.get("Ci888", 0), c.want) << c.balance << " + " << c.add;
        EXPECT_EQ(gc->Coins, c.want);
    }
    // The score is 10 below the top, so adding the combo bonus would overflow; the payout stops at
    // INT32_MAX.
    gc->update_game_data(INT32_MAX - 10, INT32_MAX, 0);
    EXPECT_EQ(gc->get_Win_Coins(), INT32_MAX);
}

// The stored value is the best score ever recorded; 0 is written only to
// create the key. Same rule for songs and levels.
TEST_F(GameCounterTest, BestScoreRule) {
    // An empty optional means the key is absent, which is a different state from a stored 0:
    // absent is locked, 0 is unlocked without a score.
    struct Case {
        std::optional<int32_t> stored;
        int32_t update;
        std::optional<int32_t> after;
    };
    // Read as stored, update, expected. 300 against 500 leaves 500, while 600 replaces it. A
    // negative update neither creates a key nor lowers a score, so -5 on an absent key leaves the
    // song locked.
    const Case cases[] = {
        {500, 300, 500}, {500, 500, 500}, {500, 600, 600},
        {std::nullopt, 0, 0},     // unlocks
        {std::nullopt, 250, 250}, {0, 0, 0}, {0, 40, 40},
        {std::nullopt, -5, std::nullopt}, {120, -5, 120},
    };
    struct Mode {
        const char* key;
        std::function<void(int32_t, int32_t)> update;
        std::function<int32_t(int32_t)> get;
        std::function<bool(int32_t)> available;
    };
    // Both modes run through the same table. Each key is the one its mode uses for index 3, the
    // index passed to every call below, so key and index must be changed together.
    const Mode modes[] = {
        {"fezz88", [&](int32_t i, int32_t s) { gc->Update_FreePlay_Mod_Score(i, s); },
         [&](int32_t i) { return gc->Get_FreePlay_Mod_Score(i); },
         [&](int32_t i) { return gc->is_FreePlay_Mod_Available(i); }},
        {"fdvv8zz88", [&](int32_t i, int32_t s) { gc->Update_StoryMode_Mod_Score(i, s); },
         [&](int32_t i) { return gc->Get_StoryMode_Mod_Score(i); },
         [&](int32_t i) { return gc->is_StoryMode_Mod_Available(i); }},
    };
    for (const Mode& m : modes) {
        for (const Case& c : cases) {
            // Assigns an empty store into the app's own one through the reference; the component
            // keeps using the same object and no score leaks from one case to the next.
            store = lb::MemoryStore();
            if (c.stored) store.set(m.key, *c.stored);
            m.update(3, c.update);
            std::string what = std::string(m.key) + " stored " + (c.stored ? std::to_string(*c.stored) : "none") +
                               " update " + std::to_string(c.update);
            ASSERT_EQ(store.has(m.key), c.after.has_value()) << what;
            if (c.after) {
                EXPECT_EQ(store.get(m.key, -1), *c.after) << what;
            }
            EXPECT_EQ(m.available(3), c.after.has_value()) << what;
            // An absent key reads as 0, the same answer as a stored 0.
            EXPECT_EQ(m.get(3), c.after.value_or(0)) << what;
        }
    }
    EXPECT_TRUE(app.error_log().empty());
}

TEST_F(GameCounterTest, IndexBeyondTheConfiguredLengthIsLoggedAndAnsweredNeutrally) {
    const std::string freeplay20 =
        "Mod Index :20 Higher or Equal Freeplay Levels Length: 20; check Game_Counter:freeplay_levels_length or "
        "Wrong listing indexing";
    const std::string story8 =
        "StoryMode Wrong Indexing;Index: 8storyMode_Levels_Length:8; edit Game_Counter Story "
        "storyMode_Levels_Length or wrong listing indexing";
    struct Case {
        const char* what;
        std::function<int()> call;
        int result;
        std::string line;
    };
    // The two update cases return a dummy 0, as those methods answer nothing. The refused
    // conversion answers 6, equal to the offset set in SetUp. Its message differs from freeplay20
    // only in capital letters, so it is spelled out.
    const Case cases[] = {
        {"free-play available", [&] { return int(gc->is_FreePlay_Mod_Available(20)); }, 0, freeplay20},
        {"free-play score", [&] { return gc->Get_FreePlay_Mod_Score(20); }, 0, freeplay20},
        {"free-play update", [&] { gc->Update_FreePlay_Mod_Score(20, 900); return 0; }, 0, freeplay20},
        {"story available", [&] { return int(gc->is_StoryMode_Mod_Available(8)); }, 0, story8},
        {"story score", [&] { return gc->Get_StoryMode_Mod_Score(8); }, 0, story8},
        {"story update", [&] { gc->Update_StoryMode_Mod_Score(8, 900); return 0; }, 0, story8},
        {"convert", [&] { return gc->convert_ModIndex_FreePlay(20); }, 6,
         "Mod Index :20 Higher or Equal Freeplay Levels Length: 20; check Game_Counter:freeplay_levels_length or "
         "Wrong Listing Indexing"},
        {"negative", [&] { return int(gc->is_FreePlay_Mod_Available(-2)); }, 0,
         "Mod Index :-2 Higher or Equal Freeplay Levels Length: 20; check Game_Counter:freeplay_levels_length or "
         "Wrong listing indexing"},
    };
    for (const Case& c : cases) {
        app.clear_logs();
        EXPECT_EQ(c.call(), c.result) << c.what;
        // Comparing the entire log proves that one call logs one line; a check repeated in a
        // nested call would fail here.
        EXPECT_EQ(app.error_log(), std::vector<std::string>{c.line}) << c.what;
    }
    // The refused updates with a score of 900 must not have reached the store under any key.
    EXPECT_TRUE(store.values().empty());

    // Configured longer than the key list: the key list's own message.
    gc->freeplay_levels_length = 45;
    app.clear_logs();
    // 42 is below the configured 45 and passes the first check, but the key list holds 41 entries,
    // so the second check refuses it.
    EXPECT_FALSE(gc->is_FreePlay_Mod_Available(42));
    EXPECT_EQ(app.error_log(), std::vector<std::string>{
                                   "Wrong Indexing:42 -> FreePlay_Keys Length:41,Fix by Adding Data Key Here in "
                                   "FreePlay_Keys"});
}

TEST_F(GameCounterTest, UpdateModIndexDependsOnTheMode) {
    gc->is_FreePlay_Mode = true;
    gc->Set_Is_One_Time_Play(true);
    gc->change_Hard_Level(2);
    gc->Update_Mod_Index(3);
    EXPECT_EQ(gc->get_Mod_Index(), 3);
    EXPECT_FALSE(gc->get_Is_One_Time_Play());
    // Reads the field directly: in free play get_Hard_Level answers 0 whatever the field holds, so
    // the getter could not show the reset.
    EXPECT_EQ(gc->hard_level, 0);

    // In free play a bad index falls back to 0 and is logged; the earlier 3 is not kept. Story
    // mode, further down, keeps its old index and logs nothing.
    gc->Update_Mod_Index(20);
    EXPECT_EQ(gc->get_Mod_Index(), 0);
    EXPECT_EQ(app.error_log(), std::vector<std::string>{
                                   "Mod Index :20 Higher than Freeplay Levels Lenght: 20; check "
                                   "Game_Counter:freeplay_levels_length or Wrong Indexing"});

    app.clear_logs();
    gc->is_FreePlay_Mode = false;
    gc->Set_Is_One_Time_Play(true);
    gc->change_Hard_Level(2);
    gc->Update_Mod_Index(5);
    EXPECT_EQ(gc->get_Mod_Index(), 5);
    EXPECT_TRUE(gc->get_Is_One_Time_Play());
    EXPECT_EQ(gc->get_Hard_Level(), 2);
    gc->Update_Mod_Index(8);   // out of range in story mode: silently unchanged
    gc->Update_Mod_Index(-1);
    EXPECT_EQ(gc->get_Mod_Index(), 5);
    EXPECT_TRUE(app.error_log().empty());

    gc->is_FreePlay_Mode = true;
    EXPECT_EQ(gc->get_Hard_Level(), 0);   // free play is never harder
    EXPECT_EQ(gc->hard_level, 2);
}

TEST_F(GameCounterTest, LastResultIsHandedOverOnce) {
    gc->update_game_data(1200, 30, 7);
    // 1200 for the score plus 150 for a combo of 30. Reading the payout uses up the bonus but not
    // the score, which stays until get_game_Score takes it.
    EXPECT_EQ(gc->get_Win_Coins(), 1350);
    EXPECT_EQ(gc->get_Win_Coins(), 1200);   // the combo bonus is paid once
    EXPECT_EQ(gc->get_game_Score(), 1200);
    EXPECT_EQ(gc->get_game_Score(), 0);
    EXPECT_EQ(gc->get_Misses(), 7);
    EXPECT_EQ(gc->get_Misses(), 0);
}

TEST_F(GameCounterTest, ContinueSnapshotAndFlags) {
    EXPECT_TRUE(gc->get_Allowed_To_Backup());
    EXPECT_FALSE(gc->get_Backup_State());
    const Game_Counter::Lost_Data empty = gc->get_Lost_Session_Data();
    EXPECT_FALSE(empty.is_Story_Mode);
    EXPECT_EQ(empty.Song_Index, 0);
    // Exact float comparison is fine here: 0 and the 61.25 used below have exact binary forms.
    EXPECT_EQ(empty.Song_Lost_Time, 0.0f);
    EXPECT_EQ(empty.Reached_Note_Index, 0);
    EXPECT_EQ(empty.Enemy_Reached_Note_Index, 0);

    Game_Counter::Lost_Data l{true, 2, 61.25f, 143, 97};
    gc->set_Lost_Session_Data(l);
    l.Reached_Note_Index = 0;   // the caller's copy is its own
    Game_Counter::Lost_Data got = gc->get_Lost_Session_Data();
    EXPECT_TRUE(got.is_Story_Mode);
    EXPECT_EQ(got.Song_Index, 2);
    EXPECT_EQ(got.Song_Lost_Time, 61.25f);
    EXPECT_EQ(got.Reached_Note_Index, 143);
    EXPECT_EQ(got.Enemy_Reached_Note_Index, 97);
    // Changes only the returned copy. The next read still gives 2, which also shows that, unlike
    // the last result, the snapshot is not cleared by reading it.
    got.Song_Index = 9;
    EXPECT_EQ(gc->get_Lost_Session_Data().Song_Index, 2);

    gc->set_Allowed_To_Backup(false);
    gc->set_Backup_State(true);
    EXPECT_FALSE(gc->get_Allowed_To_Backup());
    EXPECT_TRUE(gc->get_Backup_State());
    EXPECT_TRUE(store.values().empty());   // none of it is saved
}

// A store whose every write fails (a full or read-only disk).
class RefusingStore : public lb::MemoryStore {
public:
    bool set(std::string_view, int32_t) override { return false; }
};

// The switches Game_Counter hands on are the saved ones: what one launch
// writes the next reads, a switch turned off stays a choice made (the first
// song turns vibration on only while none was made), and a write the store
// refuses is answered false with nothing changed.
TEST(GameCounterSettings, OneLaunchWritesWhatTheNextReads) {
    struct Setting {
        const char* name;
        bool (Game_Counter::*set)(bool);
        bool (Game_Counter::*get)();
    };
    const Setting settings[] = {{"vibration", &Game_Counter::set_Vibrator_Data, &Game_Counter::get_Vibrator_Data},
                                {"tutorial", &Game_Counter::Set_Tutoriel_State, &Game_Counter::get_Tutoriel_State}};
    // Each call builds and tears down a whole app with a new component, so the store passed in is
    // the only thing that carries over to the next call. It must outlive the app, which holds just
    // a pointer to it.
    auto launch = [](lb::KeyValueStore& saved, const std::function<void(Game_Counter&)>& run) {
        lb::headless::Options options;
        options.store = &saved;
        lb::headless::App app(options);
        auto* gc = lb::create_object("Game_Counter")->add<Game_Counter>();
        app.frame();
        run(*gc);
    };
    for (const Setting& s : settings) {
        for (bool value : {true, false}) {
            SCOPED_TRACE(std::string(s.name) + (value ? " on" : " off"));
            lb::MemoryStore saved;
            launch(saved, [&](Game_Counter& gc) {
                EXPECT_FALSE((gc.*s.get)()) << "off before any choice";
                EXPECT_TRUE((gc.*s.set)(value));
            });
            launch(saved, [&](Game_Counter& gc) {
                EXPECT_EQ((gc.*s.get)(), value);
                if (s.set == &Game_Counter::set_Vibrator_Data) {
                    // The getter answers false both for "switched off" and for "never chosen";
                    // this second query is what separates them.
                    EXPECT_TRUE(gc.get_Vibrator_Data_State()) << "the choice is remembered, on or off";
                }
            });
        }
    }
    RefusingStore full;
    launch(full, [&](Game_Counter& gc) {
        for (const Setting& s : settings) {
            EXPECT_FALSE((gc.*s.set)(true)) << s.name << ": a refused write reported as saved";
            EXPECT_FALSE((gc.*s.get)()) << s.name;
        }
        EXPECT_FALSE(gc.get_Vibrator_Data_State()) << "no choice was kept";
    });
}

TEST(GameCounterLaunch, RateCounterCountsMatchesOfThisRunOnly) {
    lb::MemoryStore saved;
    for (int launch = 0; launch < 2; ++launch) {
        lb::headless::Options options;
        options.store = &saved;
        lb::headless::App app(options);
        auto* gc = lb::create_object("Game_Counter")->add<Game_Counter>();
        app.frame();
        EXPECT_EQ(gc->get_RateUs_Counter(), 0) << "launch " << launch;
        for (int i = 0; i < 5; ++i) gc->Add_In_Game_Counter();
        EXPECT_EQ(gc->get_RateUs_Counter(), 5);
        gc->Reset_RateUs();
        EXPECT_EQ(gc->get_RateUs_Counter(), 0);
        // Leaves the counter at 1 when the first launch ends, so the 0 expected at the start of
        // the second launch would fail if the count were carried over.
        gc->Add_In_Game_Counter();
    }
    EXPECT_TRUE(saved.values().empty());
}

// Scenes that each carry a game-state object, as the real build list does.
std::vector<lb::SceneDef> scenes_with_counters(int count) {
    std::vector<lb::SceneDef> list;
    for (int i = 0; i < count; ++i)
        list.push_back({"scene" + std::to_string(i), {}, [] {
                            lb::create_object("Game_Counter")->add<Game_Counter>();
                            // Made after the counter, so finding it shows that the scene's setup
                            // ran to its end even though its counter was a surplus copy.
                            lb::create_object("content");
                        }});
    return list;
}

TEST(GameCounterLifetime, LaterCopyDestroysItselfAndTheFirstKeepsItsState) {
    lb::headless::App app;
    app.set_build_list(scenes_with_counters(3));
    app.load(0);
    auto all = lb::find_objects_of_type<Game_Counter>();
    ASSERT_EQ(all.size(), 1u);
    Game_Counter* first = all[0];
    // The raw pointer can't tell whether its object still exists. The Ref can, and the loop
    // asserts it before the pointer is used again.
    lb::Ref<Game_Counter> first_ref(first);
    first->is_FreePlay_Mode = true;
    first->Update_Mod_Index(4);
    first->Update_Coins(-30);
    first->set_Backup_State(true);

    // Ends with scene 0, where the first counter came from: returning there creates another copy,
    // which must give way as well.
    for (int scene : {1, 2, 0}) {
        app.load(scene);
        app.frame();
        ASSERT_TRUE(first_ref) << "scene " << scene;
        all = lb::find_objects_of_type<Game_Counter>();
        ASSERT_EQ(all.size(), 1u) << "scene " << scene;
        EXPECT_EQ(all[0], first);
        EXPECT_TRUE(lb::find_object("content")) << "the scene itself loaded";
    }
    EXPECT_TRUE(first->is_FreePlay_Mode);
    EXPECT_EQ(first->get_Mod_Index(), 4);
    EXPECT_EQ(first->Coins, 70);
    EXPECT_TRUE(first->get_Backup_State());
}

TEST(GameCounterLifetime, TwoCopiesInOneSceneLeaveExactlyOne) {
    lb::headless::App app;
    // Both copies come from the same scene setup, so neither is there from an earlier load. The
    // test asks only that one remains, not which.
    app.set_build_list({{"start", {}, [] {
                             lb::create_object("a")->add<Game_Counter>();
                             lb::create_object("b")->add<Game_Counter>();
                         }},
                        {"next", {}, [] {}}});
    app.load(0);
    app.frame();
    ASSERT_EQ(lb::find_objects_of_type<Game_Counter>().size(), 1u);
    Game_Counter* kept = lb::find_objects_of_type<Game_Counter>()[0];
    // The next scene creates no counter, so the one found afterwards can only have been carried
    // across.
    app.load(1);
    app.frame();
    ASSERT_EQ(lb::find_objects_of_type<Game_Counter>().size(), 1u);
    EXPECT_EQ(lb::find_objects_of_type<Game_Counter>()[0], kept);   // it survived the load
}

TEST(GameCounterLifetime, GoLoadingSceneLeavesTheTargetForTheLoadingScene) {
    lb::headless::App app;
    app.set_build_list(scenes_with_counters(3));
    app.load(2);
    Game_Counter* gc = lb::find_object_of_type<Game_Counter>();
    ASSERT_NE(gc, nullptr);
    EXPECT_FALSE(gc->get_CallBack_State());
    // The build list has three scenes, so 9 could not be loaded itself. It is only kept as the
    // target, while the scene that opens is 0.
    gc->go_Loading_Scene(9);
    EXPECT_TRUE(gc->get_CallBack_State());
    app.frame();
    EXPECT_EQ(lb::active_scene_index(), 0);
    ASSERT_EQ(lb::find_object_of_type<Game_Counter>(), gc);
    EXPECT_EQ(gc->get_Callback_Index(), 9);
    // Fetching the target index clears the pending flag, but tmp_index still holds the 9.
    EXPECT_FALSE(gc->get_CallBack_State());
    EXPECT_EQ(gc->tmp_index, 9);
}

}  // namespace
