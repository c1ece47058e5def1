// Whole songs from the built content, through the real scene builder.
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "ads/admob_manager.h"
#include "ads/ironsource_placements.h"
#include "chart/arrow_mouving_controller.h"
#include "headless/app.h"
#include "headless/scripted_services.h"
#include "match/game_behaviour.h"
#include "platform/engine.h"
#include "chart/arrow_behaviour.h"
#include "platform/input.h"
#include "platform/time.h"
#include "scenes/catalog.h"
#include "platform/ui.h"
#include "scenes/song_scene.h"
#include "state/game_counter.h"
#include "state/music_controller.h"

namespace {

// Presses each lane as its oldest arrow reaches the target line and holds
// hold notes until they end. Looks the scheduler up every frame: a test
// runs several engines, so nothing may be cached across them.
class Bot {
public:
    // Call once a frame, before the frame runs, and only while an Arrow_Mouving_Controller exists,
    // since the lookup is not checked here. key(k, down) gets the presses and releases, so the bot
    // needs no access to the app.
    template <class KeyFn>
    void step(KeyFn key) {
        auto* amc = lb::find_object_of_type<Arrow_Mouving_Controller>();
        for (int i = 0; i < 4; ++i) {
            const lb::Key k = lb::Key(int(lb::Key::Lane1) + i);
            auto& list = i == 0 ? amc->Left_Side : i == 1 ? amc->Down_Side : i == 2 ? amc->Up_Side : amc->Right_Side;
            Arrow_Behaviour* front = list.empty() ? nullptr : list.front().get();
            if (down_[i]) {
                // A hold stays pressed while the same arrow is at the front of its lane and still
                // in its hold state. The remembered pointer is only compared, never followed,
                // because the arrow may be gone by now.
                const bool holding = front && front == held_[i] && front->hold_arrow_state;
                // The count starts at 0 on the press, so a plain tap is released on the second
                // call after it. The lane then waits for the next call before it can press again,
                // which keeps two presses from merging into one.
                if (++frames_[i] >= 2 && !holding) {
                    key(k, false);
                    down_[i] = false;
                }
                continue;
            }
            // No new press while time is stopped; a key already down can still be released above.
            if (!front || lb::Time::scale() == 0) continue;
            const float y = front->rect().position.y;
            // Distance covered in one frame at 60 frames a second: Speed 60 gives 10 units.
            // Pressing from half a step above the line, here 5 units, picks about the nearest
            // frame to it. Arrows more than 250 units below the line are left alone.
            const float step = 10.0f * front->Speed / 60.0f;
            if (y <= amc->Equivilant_Y + step * 0.5f && y >= amc->Equivilant_Y - 250) {
                key(k, true);
                down_[i] = true;
                frames_[i] = 0;
                held_[i] = front;
            }
        }
    }

private:
    bool down_[4] = {};
    int frames_[4] = {};
    const Arrow_Behaviour* held_[4] = {};
};

// Runs the app with scripted services and the manager objects that the song scenes use. Scenes 0
// to 5 are empty stubs, with 4 standing for the win screen and 5 for the loss screen, so a
// finished song stops there and its counters can be read.
class SongScenario : public ::testing::Test {
protected:
    void SetUp() override {
        const char* dir = std::getenv("LB_CONTENT_DIR");
        ASSERT_TRUE(dir && std::filesystem::exists(std::filesystem::path(dir) / "songs/tutorial/song.json"))
            << "the built content (LB_CONTENT_DIR) has no tutorial song";
        // The app comes first because the objects below are created in its engine.
        app = std::make_unique<lb::headless::App>();
        services.install();
        gc = lb::create_object("Game_Counter")->add<Game_Counter>();
        gc->is_FreePlay_Mode = true;
        lb::Object* m = lb::create_object("Music_Controller");
        mc = m->add<Music_Controller>();
        mc->musicSource = m->add<lb::AudioSource>();
        mc->Note_Miss_Sound.resize(3);
        mc->Intro_Sounds.resize(4);
        lb::create_object("Admob_Manager")->add<Admob_Manager>();
        lb::create_object("IronSource_Placements")->add<IronSource_Placements>();
        std::vector<lb::SceneDef> list;
        for (int i = 0; i < 6; ++i) list.push_back({"stub_" + std::to_string(i), {}, [] {}});
        // Song i becomes scene 6 + i and the story levels follow, starting with level 1. With 3
        // songs, song 2 is scene 8 and level 1 is scene 9. The tests rely on these positions when
        // they load a scene.
        for (size_t i = 0; i < lb::catalog().songs.size(); ++i) list.push_back(lb::song_scene_def(int(i)));
        for (size_t l = 1; l < lb::catalog().levels.size(); ++l) list.push_back(lb::level_scene_def(int(l)));
        app->set_build_list(std::move(list));
        app->frame();
    }
    void TearDown() override {
        // TearDown also runs when SetUp stopped at the missing content, before there was an app.
        if (!app) return;
        services.uninstall();
        app.reset();
    }

    // Plays until a result screen opens or the time runs out.
    void play(bool bot, double seconds, int scene = 6) {
        Bot autoplay;
        app->load(scene);
        // The time limit is counted in frames, 60 to the second, so 300 s is at most 18000 frames
        // however fast the machine is.
        for (int i = 0; i < int(seconds * 60) && lb::active_scene_index() == scene; ++i) {
            if (bot && lb::find_object_of_type<Arrow_Mouving_Controller>())
                autoplay.step([this](lb::Key k, bool down) { down ? app->key_down(k) : app->key_up(k); });
            // Copied every frame because Game_Behaviour belongs to the song scene and cannot be
            // asked once the result scene is open. The values kept are those from before the frame
            // that changes scene.
            if (auto* g = lb::find_object_of_type<Game_Behaviour>()) {
                hits = g->counting_score;
                limit = g->Level_Miss_Counts;
            }
            app->frame();
        }
    }

    std::unique_ptr<lb::headless::App> app;
    lb::headless::ScriptedServices services;
    // Both components belong to objects inside app, so these pointers are good only until app is
    // reset.
    Game_Counter* gc = nullptr;
    Music_Controller* mc = nullptr;
    int hits = 0, limit = 0;
};

// The number of hits a faultless run scores. Notes with Hold_Long 0, 1 and 3 give 1 + 2 + 4 = 7.
int expected_hits(const Music_Story& chart) {
    int n = 0;
    for (const auto& note : chart.notes) n += 1 + note.Hold_Long;   // a held hold scores its press and every step
    return n;
}

}  // namespace

TEST_F(SongScenario, TutorialPlayedPerfectlyIsAWinWithEveryHit) {
    play(true, 300);
    ASSERT_EQ(lb::active_scene_index(), 4);
    const int expected = expected_hits(*lb::catalog().songs[0].player);
    EXPECT_EQ(hits, expected);
    EXPECT_EQ(gc->Miss, 0);
    EXPECT_EQ(gc->combo, expected);
    // With 100 expected hits the score is (4 + 100) * 40 = 4160.
    EXPECT_EQ(gc->Score, (4 + expected) * 40);
    EXPECT_FALSE(mc->music_playing);
}

TEST_F(SongScenario, IdlePlayerLosesAtTheMissLimitWithAContinueOffered) {
    play(false, 300);
    ASSERT_EQ(lb::active_scene_index(), 5);
    // limit is the song's own miss limit as play last saw it, so the test holds whatever the
    // content sets.
    EXPECT_EQ(gc->Miss, limit);
    EXPECT_TRUE(gc->get_Allowed_To_Backup());
    // The loss must come before the chart has run out, or there would be nothing left to continue.
    EXPECT_LT(gc->lost_Data.Reached_Note_Index, int(lb::catalog().songs[0].player->notes.size()));
    EXPECT_GT(gc->lost_Data.Song_Lost_Time, 0.0f);
}

TEST_F(SongScenario, FirstStoryLevelPlaysEveryTrackBeforeItsResult) {
    const lb::Catalog& cat = lb::catalog();
    if (cat.levels.size() < 2) GTEST_SKIP() << "no story level 1 in the built content";
    // The mode and level are chosen before play loads the scene.
    gc->is_FreePlay_Mode = false;
    gc->Mod_Index = 1;
    int expected = 0;
    for (int idx : cat.levels[1].songs) expected += expected_hits(*cat.songs[size_t(idx)].player);
    // Level 1 sits right after the last song in the build list.
    play(true, 900, 6 + int(cat.songs.size()));
    ASSERT_EQ(lb::active_scene_index(), 4);
    EXPECT_EQ(hits, expected);
    EXPECT_EQ(gc->Miss, 0);
    // The 4 is added once for the whole level, not once per track: tracks of 50 and 70 hits give
    // (4 + 120) * 40 = 4960.
    EXPECT_EQ(gc->Score, (4 + expected) * 40);
}

TEST_F(SongScenario, TutorialHintShowsThroughTheCountdownAndIsGoneBeforeTheFirstArrow) {
    app->load(6);
    for (int i = 0; i < 30; ++i) app->frame();
    lb::Object* hint = lb::find_object("Hint_Text");
    ASSERT_NE(hint, nullptr);
    ASSERT_NE(hint->get<lb::Text>(), nullptr);
    EXPECT_NE(hint->get<lb::Text>()->text().find("D F J K"), std::string::npos);
    EXPECT_GT(hint->get<lb::Text>()->color.a, 0.9f);
    auto* amc = lb::find_object_of_type<Arrow_Mouving_Controller>();
    ASSERT_NE(amc, nullptr);
    // Stops on the first frame that counts a player note, or after 30 s. The check for exactly 1
    // then catches both a note that never came and two arriving together.
    for (int i = 0; i < 60 * 30 && amc->Reached_Note_Index == 0; ++i) app->frame();
    ASSERT_EQ(amc->Reached_Note_Index, 1) << "the first player arrow never came";
    EXPECT_EQ(hint->get<lb::Text>()->color.a, 0.0f);
}

TEST_F(SongScenario, AContinuedTutorialStartsWithoutTheHint) {
    // A real loss comes first, so that there is saved progress for the reload to continue from.
    play(false, 300);
    ASSERT_EQ(lb::active_scene_index(), 5);
    gc->process_Backup_Lost_Data = true;
    app->load(6);
    for (int i = 0; i < 30; ++i) app->frame();
    EXPECT_EQ(lb::find_object("Hint_Text"), nullptr);
}

TEST_F(SongScenario, OnlyTheTutorialCarriesTheHint) {
    if (lb::catalog().songs.size() < 2) GTEST_SKIP() << "one song only";
    // Scene 7 is the second song, the first one after the tutorial.
    app->load(7);
    for (int i = 0; i < 30; ++i) app->frame();
    EXPECT_EQ(lb::find_object("Hint_Text"), nullptr);
}

TEST(SongSceneDefs, UnknownSongOrLevelBuildsAWayBackAndSaysWhy) {
    // The app must exist before the definitions are made, since their errors are looked for in its
    // log.
    lb::headless::App app;
    struct Case { lb::SceneDef def; const char* says; };
    std::vector<Case> cases;
    cases.push_back({lb::song_scene_def(999), "song scene 999: no such free-play song"});
    cases.push_back({lb::song_scene_def(-1), "song scene -1: no such free-play song"});
    cases.push_back({lb::level_scene_def(0), "level scene 0: no such story level"});   // level 0 is song 0's scene
    cases.push_back({lb::level_scene_def(99), "level scene 99: no such story level"});
    for (auto& c : cases) {
        SCOPED_TRACE(c.says);
        bool logged = false;
        for (const auto& line : app.error_log()) logged = logged || line.find(c.says) != std::string::npos;
        EXPECT_TRUE(logged);
        EXPECT_TRUE(c.def.assets.empty());
    }
    std::vector<lb::SceneDef> list;
    // Two stubs put the broken song at scene 2 and give its back button scene 1 to return to.
    list.push_back({"stub_0", {}, [] {}});
    list.push_back({"stub_1", {}, [] {}});
    list.push_back(cases[0].def);
    app.set_build_list(std::move(list));
    app.load(2);
    app.frame();
    lb::Object* back = lb::find_object("Back_Button");
    ASSERT_NE(back, nullptr);
    back->get<lb::Button>()->click();
    app.frame();
    EXPECT_EQ(lb::active_scene_index(), 1);
}
