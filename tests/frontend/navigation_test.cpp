// The loading scene's target rule and progress, and the press effect.
#include <gtest/gtest.h>

#include "frontend/button_click_effect.h"
#include "frontend/click_effect_callback.h"
#include "frontend/loadingscene_controller.h"
#include "menu_fixture.h"
#include "platform/time.h"

namespace frontend_test {
namespace {

using Loading = MenuTest;

// SetUp leaves the store without a finished first run, so opening scene 0 here takes the first-run
// path. That path must write the tutorial flag, the starting 100 coins and the first unlocks
// before scene 1 opens. A key's presence marks a song or level as unlocked, which is why these
// checks use has() and not a value.
TEST_F(Loading, FirstRunInitialisesProgressAndOpensStartScreen) {
    open(0);
    ASSERT_TRUE(run_until_scene(1));
    EXPECT_EQ(store().get("Lgg00", 0), 1);
    EXPECT_EQ(store().get("Ci888", 0), 100);
    EXPECT_TRUE(store().has("fTgeru88"));    // free-play song 0
    EXPECT_TRUE(store().has("frfFE77V"));    // story level 0
    EXPECT_FALSE(store().has("fzeNNN"));     // song 1 still locked
    EXPECT_EQ(text_of("Coins_Text"), "100");
}

TEST_F(Loading, FirstRunIgnoresAPendingTarget) {
    // Plants a pending target by hand. Calling go_Loading_Scene would open the loading scene
    // itself, while here open(0) should be the only way in.
    gc().scene_CallBack = true;
    gc().tmp_index = 4;
    open(0);
    ASSERT_TRUE(run_until_scene(1));
    EXPECT_TRUE(gc().scene_CallBack);   // neither read nor cleared on a first run
}

TEST_F(Loading, PendingTargetIsLoadedOnceThenStartScreen) {
    first_run_done(100);
    // Song 1 sits at index 7, because the songs start at 6. Arriving there must clear
    // scene_CallBack, otherwise each later visit to the loading scene would lead back to the same
    // song.
    gc().go_Loading_Scene(kSongOffset + 1);
    ASSERT_TRUE(run_until_scene(kSongOffset + 1));
    EXPECT_FALSE(gc().scene_CallBack);
    EXPECT_NE(lb::find_object("Song_Marker_1"), nullptr);

    // A second visit with no new target must end at scene 1, which shows that the first visit used
    // the target up.
    open(0);
    EXPECT_TRUE(run_until_scene(1));
}

TEST_F(Loading, TargetOutsideTheBuildListFallsBackToStartScreen) {
    first_run_done(100);
    // The fixture's list ends with the level scenes at 11 and 12, so 99 matches no scene. The
    // player must still land on a usable screen, and the error log must carry the bad number.
    gc().go_Loading_Scene(99);
    ASSERT_TRUE(run_until_scene(1));
    bool named = false;
    for (const auto& line : app.error_log()) named |= line.find("99") != std::string::npos;
    EXPECT_TRUE(named) << "the error names the bad index";
}

// The expected values follow progress / 0.9 x 100, cut to a whole number and capped at 100. For
// example 0.3 gives 33.3 and shows 33, 0.899 gives 99.9 and still shows 99, and 0.95 would give
// 105 but shows 100.
TEST(LoadingProgress, PercentIsTruncatedAndFullFromNinetyPercent) {
    const struct {
        float progress;
        int32_t percent;
    } cases[] = {{0.0f, 0}, {0.3f, 33}, {0.45f, 50}, {0.899f, 99}, {0.9f, 100}, {0.95f, 100}, {1.0f, 100}};
    for (const auto& c : cases)
        EXPECT_EQ(LoadingScene_Controller::progress_percent(c.progress), c.percent) << "progress " << c.progress;
}

TEST_F(Loading, ProgressTextCountsUpWhileAssetsDecode) {
    first_run_done(100);
    // Each menu scene lists ten clips; the headless loader decodes one a frame.
    gc().go_Loading_Scene(2);
    ASSERT_TRUE(run_until_scene(2));
    const auto shown = trace.texts_of("Progress_Text");
    // Guards the front() and [1] reads below. It asks for five texts and not an exact count, so
    // the test does not depend on how many frames the whole load takes.
    ASSERT_GE(shown.size(), 5u);
    EXPECT_EQ(shown.front(), "0%");
    EXPECT_EQ(shown[1], "10%");
    for (const auto& s : shown) EXPECT_EQ(s.back(), '%');
}

// --- press effect ---------------------------------------------------------

class PressEffect : public MenuTest {
protected:
    // Both callbacks share this one effect, so a press on one image can interrupt the fade running
    // on the other.
    Button_Click_Effect* effect = nullptr;
    lb::Image* img_a = nullptr;
    lb::Image* img_b = nullptr;
    Click_Effect_CallBack* to_story = nullptr;
    Click_Effect_CallBack* to_freeplay = nullptr;

    void SetUp() override {
        MenuTest::SetUp();
        first_run_done(100);
        // Kept across loads so that they can be looked at after the action's switch.
        effect = lb::create_object("Effect")->add<Button_Click_Effect>();
        img_a = lb::create_object("A")->add<lb::Image>();
        img_a->color = {0.2f, 0.4f, 0.6f, 1};
        img_b = lb::create_object("B")->add<lb::Image>();
        // The casts give the braced list one common element type; without them the two component
        // types could not be mixed.
        for (lb::Component* c : {static_cast<lb::Component*>(effect), static_cast<lb::Component*>(img_a),
                                 static_cast<lb::Component*>(img_b)})
            lb::keep_across_loads(&c->object());
        to_story = record(img_a, 3);
        to_freeplay = record(img_b, 2);
        app.frame();
    }
    // Builds a press target whose callback lives on the image's own object. The callback therefore
    // survives a scene switch together with the image that SetUp keeps.
    Click_Effect_CallBack* record(lb::Image* img, int32_t target) {
        auto* cb = img->object().add<Click_Effect_CallBack>();
        cb->click_effect_controller = effect;
        cb->Parameter_Index = target;
        cb->btn_img = img;
        return cb;
    }
};

TEST_F(PressEffect, ActionRunsAfterThreeFadeInsWithTargetOpaque) {
    to_story->Load_Scene();
    app.frame();
    // One frame at 6 alpha units per second gives about 0.1, so a value below 0.2 means the fade
    // began from zero and not from the image's full alpha.
    EXPECT_LT(img_a->color.a, 0.2f);   // starts from transparent
    // Starts at 1 because a frame has already run since the press. The limit of 200 ends the loop
    // if the effect never finishes.
    int frames = 1;
    while (effect->process_effect && frames < 200) {
        app.frame();
        ++frames;
    }
    // 600 hundredths per second: a fade-in takes 1/6 s, three take about half a second.
    EXPECT_NEAR(frames / 60.0, 0.5, 3.5 / 60.0);
    EXPECT_EQ(img_a->color, (lb::Color{0.2f, 0.4f, 0.6f, 1}));
    EXPECT_EQ(scene(), 3);   // switched at the end of that same frame
}

TEST_F(PressEffect, SecondPressReplacesTheFirstAction) {
    to_story->Load_Scene();
    app.frames(5);
    const float left_at = img_a->color.a;
    EXPECT_GT(left_at, 0.0f);
    to_freeplay->Load_Scene();
    ASSERT_TRUE(run_until_scene(2, 2));
    // A whole effect takes about 30 frames, so 60 more are enough for a surviving first action to
    // switch to scene 3.
    app.frames(60);
    EXPECT_EQ(scene(), 2);   // the first action never ran
}

TEST_F(PressEffect, SecondPressLeavesTheFirstTargetWhereItWas) {
    to_story->Load_Scene();
    app.frames(5);
    const float left_at = img_a->color.a;
    to_freeplay->Load_Scene();
    app.frames(3);
    // Exact equality is intended: once the second press takes over, nothing may write to the first
    // image, neither to finish its fade nor to reset it.
    EXPECT_EQ(img_a->color.a, left_at);
}

TEST_F(PressEffect, FrozenClockHoldsTheEffect) {
    const int before = scene();
    lb::Time::set_scale(0);
    to_story->Load_Scene();
    // At normal speed 60 frames would be twice what the effect needs, so only the zero scale can
    // explain that it is still running.
    app.frames(60);
    EXPECT_TRUE(effect->process_effect);
    EXPECT_EQ(scene(), before);
    lb::Time::set_scale(1);
    app.frames(40);
    EXPECT_FALSE(effect->process_effect);
}

TEST_F(PressEffect, LoadingCallbackGoesThroughTheLoadingScene) {
    to_story->loading_CallBack = true;
    to_story->Load_Scene();
    // Stops as soon as scene 0 is active, whereas run_until_scene would run one more frame of the
    // loading scene.
    for (int i = 0; i < 60 && scene() != 0; ++i) app.frame();
    EXPECT_EQ(scene(), 0);
    ASSERT_TRUE(run_until_scene(3));
    EXPECT_FALSE(gc().scene_CallBack);
}

}  // namespace
}  // namespace frontend_test
