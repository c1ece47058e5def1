// Hold notes: catching, the shrinking bar and its steps, release,
// completion, the unheld hold, and lane entries while a hold is held.
#include "chart_scene.h"

namespace {

class Hold : public ChartScene {
protected:
    // Plays one hold note of `steps` on lane 2 to the target line and
    // catches it. Returns the arrow.
    Arrow_Behaviour* caught(int32_t steps, std::vector<Note> more = {}) {
        std::vector<Note> notes{{2, 5.0f, 20, steps}};
        notes.insert(notes.end(), more.begin(), more.end());
        build({.player = notes});
        start();
        EXPECT_GT(frames_until([&] { return player->Reached_Note_Index >= 1; }), 0);
        Arrow_Behaviour* a = player->Down_Side.front().get();
        EXPECT_GT(frames_until([&] { return y_of(a) <= 300; }), 0);
        reports().clear();
        EXPECT_TRUE(player->Check_if_Equivilant(2));
        return a;
    }
    Hold_Bar_Behaviour* bar(Arrow_Behaviour* a) { return a->hold_Bar.get(); }
};

class HoldSteps : public Hold, public ::testing::WithParamInterface<int32_t> {};

TEST_P(HoldSteps, StepsComeEvery500UnitsAfterTheFirst200AndTheLastCompletes) {
    const int32_t steps = GetParam();
    Arrow_Behaviour* a = caught(steps);
    EXPECT_EQ(reports().events, std::vector<std::string>{"hold_click 2"});
    EXPECT_FALSE(a->Arrow_Img->object().active_self()) << "the head hides while held";
    EXPECT_FALSE(a->move_Arrow);
    EXPECT_FLOAT_EQ(bar(a)->bar_rect->transform.size.y, 500.0f * steps);
    const float head_y = y_of(a);

    // At speed 100 the bar shrinks 1000 units a second: step k (from 0)
    // after 0.2 + 0.5 k seconds.
    for (int32_t k = 0; k < steps; ++k) {
        const int n = frames_until([&] { return reports().count("hold_step 2") == k + 1; }, 120);
        const int expected = k == 0 ? 12 : 30;
        EXPECT_NEAR(n, expected, 1) << "step " << k + 1;
        EXPECT_EQ(reports().count("hold_done"), k + 1 == steps ? 1 : 0);
    }
    EXPECT_FLOAT_EQ(y_of(a), head_y) << "the head stood still";
    EXPECT_NEAR(bar(a)->bar_rect->transform.size.y, 300, 17) << "completes with 300 units left";
    EXPECT_FALSE(bar(a)->Move);
    EXPECT_FALSE(active(a));
    EXPECT_TRUE(a->Arrow_Img->object().active_self()) << "whole again for its next use";
    EXPECT_TRUE(player->Down_Side.empty());
    EXPECT_EQ(player->Processing_Hold_Arrows, std::vector<int32_t>(3, 0));
    EXPECT_EQ(reports().count("miss"), 0);
    EXPECT_EQ(reports().events.back(), "phrase_end player");
}

INSTANTIATE_TEST_SUITE_P(Hold, HoldSteps, ::testing::Values(1, 2, 3),
                         [](const auto& info) { return "Steps" + std::to_string(info.param); });

TEST_F(Hold, ReleasedEarlyScoresNoMoreAndCountsNoMiss) {
    Arrow_Behaviour* a = caught(3);
    ASSERT_GT(frames_until([&] { return reports().count("hold_step 2") == 1; }), 0);
    // What the referee does on the release of the held lane.
    player->process_remove_equivilant_arr(a, 2);
    EXPECT_FALSE(active(a));
    EXPECT_FALSE(bar(a)->Move);
    EXPECT_TRUE(player->Down_Side.empty());
    EXPECT_EQ(player->Processing_Hold_Arrows, std::vector<int32_t>(3, 0));
    app->frames(120);
    EXPECT_EQ(reports().events,
              (std::vector<std::string>{"hold_click 2", "hold_step 2", "phrase_end player"}));
}

TEST_F(Hold, PausedGameFreezesTheBar) {
    Arrow_Behaviour* a = caught(2);
    app->frames(5);
    const float h = bar(a)->bar_rect->transform.size.y;
    lb::Time::set_scale(0);
    app->frames(120);
    EXPECT_FLOAT_EQ(bar(a)->bar_rect->transform.size.y, h);
    EXPECT_EQ(reports().count("hold_step 2"), 0);
}

TEST_F(Hold, HeldHoldKeepsThePhraseOpen) {
    caught(2);
    EXPECT_TRUE(player->arrows_story_ended);
    EXPECT_EQ(player->Arrows_Count_in_Screen(), 1);
    EXPECT_EQ(reports().count("phrase_end player"), 0);
}

TEST_F(Hold, UnheldHoldMissesOnceAndRunsPastTheExitByItsBar) {
    build({.player = {{3, 5.0f, 20, 2}}});
    start();
    ASSERT_GT(frames_until([&] { return player->Reached_Note_Index == 1; }), 0);
    Arrow_Behaviour* a = player->Up_Side.front().get();
    EXPECT_FLOAT_EQ(a->end_Pos.y, -250 - 1000);
    ASSERT_GT(frames_until([&] { return !active(a); }), 0);
    EXPECT_FLOAT_EQ(y_of(a), -1250);
    EXPECT_EQ(reports().events, (std::vector<std::string>{"miss", "phrase_end player"}));
    EXPECT_EQ(player->Processing_Hold_Arrows, std::vector<int32_t>(3, 0));
}

TEST_F(Hold, YoungerMissDuringAHoldTakesTheFrontAndTheLanesStillEmpty) {
    // A tap on the held lane 0.3 s behind: it crosses the miss line while
    // the hold (two steps, 0.7 s) is still held.
    Arrow_Behaviour* h = caught(2, {{2, 5.3f, 20, 0}});
    ASSERT_GT(frames_until([&] { return player->Reached_Note_Index == 2; }), 0);
    ASSERT_GT(frames_until([&] { return reports().count("miss") == 1; }), 0);
    ASSERT_EQ(player->Down_Side.size(), 1u);
    EXPECT_NE(player->Down_Side.front().get(), h) << "the miss took the held arrow's entry";
    ASSERT_GT(frames_until([&] { return reports().count("hold_done") == 1; }), 0);
    EXPECT_TRUE(player->Down_Side.empty());
    EXPECT_EQ(reports().count("phrase_end player"), 1);
    app->frames(60);   // the missed tap leaves through the exit
    EXPECT_EQ(reports().count("phrase_end player"), 1);
    EXPECT_EQ(player->Processing_Arrows, std::vector<int32_t>(6, 0));
    EXPECT_EQ(player->Processing_Hold_Arrows, std::vector<int32_t>(3, 0));
}

}  // namespace
