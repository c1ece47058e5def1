// The music clock: two pending checks compared against the playback
// position once per frame.
#include "chart_scene.h"

namespace {

class Clock : public ChartScene {
protected:
    // One hold note each side: the player's hold pool and the opponent's
    // pool can be left empty so a wake-up shows as its pool's error line.
    void build_one_note(int holds = 3, int enemy_arrows = 6) {
        SceneSetup s;
        s.player = {{1, 20.0f, 20, 1}};
        s.opponent = {{2, 20.0f, 20, 0}};
        s.holds = holds;
        s.enemy_arrows = enemy_arrows;
        build(s);
    }
    bool player_woken() const { return player->Reached_Note_Index == 1; }
};

enum class Music { Stopped, Paused };

struct StillCase {
    const char* name;
    Music music;
    float position;
    float check;
    int frames;
    bool fires;
};

class ClockStill : public Clock, public ::testing::WithParamInterface<StillCase> {};

TEST_P(ClockStill, FiresOnlyWhenThePositionHasReachedTheCheck) {
    const StillCase& c = GetParam();
    build_one_note();
    music->set_time(c.position);
    if (c.music == Music::Paused) {
        music->play();
        music->pause();
    }
    const float at = now();
    clock->Set_A_Check(c.check);
    app->frames(c.frames);
    EXPECT_EQ(player_woken(), c.fires) << "position " << at << ", check " << c.check;
    EXPECT_FLOAT_EQ(now(), at) << "the music must not have moved";
}

INSTANTIATE_TEST_SUITE_P(
    Clock, ClockStill,
    ::testing::Values(
        StillCase{"ExactPositionIsInclusive", Music::Stopped, 2.0f, 2.0f, 1, true},
        StillCase{"JustAheadWaits", Music::Stopped, 2.0f, 2.0001f, 600, false},
        StillCase{"NegativeTimeFiresAtZero", Music::Stopped, 0.0f, -1.5f, 1, true},
        StillCase{"PausedMusicNeverReachesACheckAhead", Music::Paused, 3.0f, 3.01f, 1200, false},
        StillCase{"PausedMusicStillFiresACheckBehind", Music::Paused, 3.0f, 2.5f, 1, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Clock, PlayingMusicFiresInTheFrameThatReachesTheCheck) {
    build_one_note();
    music->play();
    clock->Set_A_Check(0.5f);
    ASSERT_GT(frames_until([&] { return player_woken(); }), 0);
    EXPECT_LT(seen_before, 0.5f) << "fired late";
    EXPECT_GE(seen, 0.5f) << "fired early";
    EXPECT_FALSE(clock->check_time);
}

TEST_F(Clock, BothDueInOneFrameWakeThePlayerFirst) {
    // No hold arrow for the player's hold note and no opponent arrow: each
    // wake-up logs its pool's line, so the log shows the order.
    build_one_note(/*holds=*/0, /*enemy_arrows=*/0);
    app->clear_logs();
    clock->Set_Enemy_Check(-1);
    clock->Set_A_Check(-1);
    app->frame();
    EXPECT_EQ(app->error_log(),
              (std::vector<std::string>{"Gonna Need More Arrows used:0", "Gonna Need More Arrows"}));
}

TEST_F(Clock, EachArmingFiresOnce) {
    build_one_note(0, 0);
    app->clear_logs();
    clock->Set_A_Check(-1);
    clock->Set_Enemy_Check(-1);
    app->frames(30);
    EXPECT_EQ(app->error_log().size(), 2u);
}

TEST_F(Clock, ResetDisarmsBothUntilArmedAgain) {
    build_one_note();
    clock->Set_A_Check(-1);
    clock->Set_Enemy_Check(-1);
    clock->Reset_Clips_Vars();
    app->frames(60);
    EXPECT_EQ(player->Reached_Note_Index, 0);
    EXPECT_EQ(opponent->Reached_Note_Index, 0);
    EXPECT_FLOAT_EQ(clock->a_time_to_check, 0);
    EXPECT_FLOAT_EQ(clock->enemy_time, 0);

    clock->Set_A_Check(-1);
    clock->Set_Enemy_Check(-1);
    app->frame();
    EXPECT_EQ(player->Reached_Note_Index, 1);
    EXPECT_EQ(opponent->Reached_Note_Index, 1);
}

}  // namespace
