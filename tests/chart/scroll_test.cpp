// The player's scroll speed: arrows of both sides travel faster or slower,
// but every note still meets the target line at its time, and what stands
// for time on screen (the hit window, the path below the line, hold bars)
// keeps its width in time.
#include <cmath>
#include <string>

#include "chart_scene.h"

namespace {

constexpr float kDistance = 2 * 1920.0f + 250 - 300;   // start line to target line

class Scroll : public ChartScene, public ::testing::WithParamInterface<float> {
protected:
    Arrow_Behaviour* front(int lane) {
        auto& l = player->lane_list(lane);
        return l.empty() ? nullptr : l.front().get();
    }
};

// Level 80 + note 20: speed 100, 1000 units a second at scroll 1.
TEST_P(Scroll, NotesMeetTheLineAtTheirTimeAndTheWindowKeepsItsWidthInTime) {
    const float k = GetParam();
    build({.player = {{1, 9.0f, 20, 0}}, .opponent = {{3, 9.0f, 20, 0}}, .scroll = k});
    start();
    const float spawn_at = 9.0f - kDistance / (1000 * k);
    ASSERT_GT(frames_until([&] { return player->Reached_Note_Index == 1; }), 0);
    EXPECT_LT(seen_before, spawn_at);
    EXPECT_GE(seen, spawn_at);
    Arrow_Behaviour* a = front(1);
    ASSERT_NE(a, nullptr);
    EXPECT_FLOAT_EQ(a->Speed, 100 * k);
    EXPECT_FLOAT_EQ(a->click_padding, 300 * k);

    ASSERT_GT(frames_until([&] { return y_of(a) <= 300; }), 0);
    EXPECT_NEAR(seen, 9.0f, 2 * kFrame);
    EXPECT_GT(frames_until([&] { return reports().count("sing 3") > 0; }, 3), 0)
        << "the rival's note of the same time arrives with it";

    // 0.3 s after its time, whatever the speed, the arrow leaves the window.
    ASSERT_GT(frames_until([&] { return reports().count("miss") > 0; }), 0);
    EXPECT_NEAR(seen, 9.3f, 2 * kFrame);
    // And the path goes on below the miss line before it ends.
    ASSERT_GT(frames_until([&] { return !active(a); }), 0);
    EXPECT_EQ(reports().count("miss"), 1);
}

INSTANTIATE_TEST_SUITE_P(Speeds, Scroll, ::testing::Values(0.5f, 1.0f, 2.0f, 4.0f),
                         [](const auto& info) { return "Percent" + std::to_string(int(info.param * 100)); });

// A held hold scores its steps at the same moments at any scroll speed:
// the bar is longer in proportion and shrinks as fast as its arrow moved.
TEST_P(Scroll, HoldStepsKeepTheirTimes) {
    const float k = GetParam();
    build({.player = {{2, 5.0f, 20, 2}}, .scroll = k});
    start();
    ASSERT_GT(frames_until([&] { return player->Reached_Note_Index >= 1; }), 0);
    Arrow_Behaviour* a = front(2);
    ASSERT_NE(a, nullptr);
    ASSERT_GT(frames_until([&] { return y_of(a) <= 300; }), 0);
    ASSERT_TRUE(player->Check_if_Equivilant(2));
    EXPECT_FLOAT_EQ(a->hold_Bar->bar_rect->transform.size.y, 1000 * k);
    EXPECT_NEAR(frames_until([&] { return reports().count("hold_step 2") == 1; }, 120), 12, 1);
    EXPECT_NEAR(frames_until([&] { return reports().count("hold_step 2") == 2; }, 120), 30, 1);
    EXPECT_EQ(reports().count("hold_done"), 1);
}

}  // namespace
