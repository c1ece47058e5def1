// The real build list: its order, and a menu walk into a real song scene.
#include <gtest/gtest.h>

#include <iterator>
#include <set>
#include <string>

#include "headless/app.h"
#include "headless/scripted_services.h"
#include "engine/engine_impl.h"
#include "platform/engine.h"
#include "platform/ui.h"
#include "scenes/build_list.h"
#include "scenes/calibration_scene.h"
#include "scenes/catalog.h"
#include "scenes/replay_scenes.h"
#include "state/game_counter.h"

namespace {

class GameBuildList : public ::testing::Test {
protected:
    lb::headless::App app;
    lb::headless::ScriptedServices services;
    void SetUp() override {
        services.install();
        ASSERT_FALSE(lb::catalog().songs.empty()) << "no songs in the built content, " << lb::content_dir();
    }
    bool run_until_scene(int index, double seconds) {
        for (int i = 0; i < int(seconds * 60) && lb::active_scene_index() != index; ++i) app.frame();
        if (lb::active_scene_index() != index) return false;
        app.frames(2);
        return true;
    }
    bool click(std::string_view name) {
        lb::Object* o = lb::find_object(name);
        lb::Button* b = o ? o->get<lb::Button>() : nullptr;
        if (!b) return false;
        b->click();
        return true;
    }
};

TEST_F(GameBuildList, FixedScreensThenSongsThenLevelsThenCalibration) {
    const lb::Catalog& c = lb::catalog();
    const auto list = lb::game_build_list();
    const struct { lb::ExtraScene which; const char* name; } extra[] = {
        {lb::ExtraScene::Replays, "Replays"},
        {lb::ExtraScene::Watch, "Replay_Watch"},
        {lb::ExtraScene::PracticeSetup, "Practice_Setup"},
        {lb::ExtraScene::Practice, "Practice"},
        {lb::ExtraScene::PracticeResult, "Practice_Result"}};
    const size_t n_extra = std::size(extra);
    ASSERT_EQ(list.size(), 6 + c.songs.size() + (c.levels.empty() ? 0 : c.levels.size() - 1) + 1 + n_extra);
    const char* fixed[] = {"Loading", "Start", "FreePlay", "StoryMode", "Win", "Lose"};
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(list[i].name, fixed[i]);
    // Appended after the story levels, so none of the given indices moves;
    // the later screens after it.
    EXPECT_EQ(lb::calibration_scene_index(c), int(list.size() - n_extra) - 1);
    EXPECT_EQ(list[size_t(lb::calibration_scene_index(c))].name, "Calibration");
    for (const auto& e : extra) EXPECT_EQ(list[size_t(lb::extra_scene_index(e.which))].name, e.name);
}

// The indices the menus, result screens and pause page go to land on the
// scene built for that song or level.
TEST_F(GameBuildList, EverySongAndLevelLeadsToItsOwnScene) {
    const lb::Catalog& c = lb::catalog();
    const auto list = lb::game_build_list();
    app.set_build_list(list);
    app.load(0);
    ASSERT_TRUE(run_until_scene(1, 5));
    auto* gc = lb::find_object_of_type<Game_Counter>();
    ASSERT_NE(gc, nullptr);
    auto name_at = [&](int32_t index) {
        return index >= 0 && size_t(index) < list.size() ? list[size_t(index)].name : "(outside the list)";
    };
    for (int32_t i = 0; i < int32_t(c.songs.size()); ++i)
        EXPECT_EQ(name_at(gc->convert_ModIndex_FreePlay(i)), "Song_" + c.songs[size_t(i)].id) << "song " << i;
    ASSERT_FALSE(c.levels.empty());
    EXPECT_EQ(name_at(gc->story_scene_index(0)), "Song_" + c.songs[0].id) << "the first level is the tutorial song";
    for (int32_t l = 1; l < int32_t(c.levels.size()); ++l)
        EXPECT_EQ(name_at(gc->story_scene_index(l)), "Level_" + std::to_string(l));
    EXPECT_TRUE(app.error_log().empty());
}

TEST_F(GameBuildList, MenuWalkReachesTheTutorialSong) {
    const lb::Catalog& c = lb::catalog();
    app.set_build_list(lb::game_build_list());
    app.load(0);
    ASSERT_TRUE(run_until_scene(1, 5));
    auto* gc = lb::find_object_of_type<Game_Counter>();
    ASSERT_NE(gc, nullptr);
    EXPECT_EQ(gc->FreePlay_Levels_Offset, 6);
    EXPECT_EQ(gc->StoryMode_Levels_Offset, 6 + int32_t(c.songs.size()));
    EXPECT_EQ(gc->freeplay_levels_length, int32_t(c.songs.size()));

    ASSERT_TRUE(click("Free_Play_Button"));
    ASSERT_TRUE(run_until_scene(2, 3));
    ASSERT_TRUE(click("Play_Tutorial"));
    ASSERT_TRUE(run_until_scene(6, 10));
    EXPECT_TRUE(gc->is_FreePlay_Mode);
    EXPECT_EQ(gc->Mod_Index, 0);
}

// The launch's screens name the pictures their first frame draws, so that a
// desktop decodes them while the screen before still shows: one left out is
// decoded on the way to the screen, one never drawn is decoded for nothing.
TEST_F(GameBuildList, LaunchScreensNameThePicturesTheirFirstFrameDraws) {
    const auto list = lb::game_build_list();
    app.set_build_list(list);
    // A first launch: the loading screen, then the start screen it opens.
    for (const int scene : {0, 1}) {
        SCOPED_TRACE(list[size_t(scene)].name);
        app.load(scene);
        ASSERT_EQ(lb::active_scene_index(), scene);
        app.frame();   // the first to draw it
        std::set<std::string> drawn;
        for (const lb::DrawCmd& d : lb::current()->draw_list().cmds)
            if (d.kind == lb::DrawCmd::Kind::Sprite && d.sprite.valid() && d.color.a > 0.001f)
                drawn.emplace(d.sprite.name());
        const std::set<std::string> named(list[size_t(scene)].pictures.begin(), list[size_t(scene)].pictures.end());
        EXPECT_EQ(named, drawn);
    }
}

}  // namespace
