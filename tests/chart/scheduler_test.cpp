// Both schedulers' timelines: spawn moments against the music, speeds,
// chords, late and immediate spawns, pools, the opponent's arrivals.
#include <cmath>

#include "chart_scene.h"

namespace {

// Plays small hand-made charts in a headless scene and checks when and where arrows appear on the
// player's and the opponent's side. A test lists its notes as lane, Delay, Speed and Hold_Long,
// builds the scene, starts it, then steps frames until a note index, an arrow or the recorded
// reports reach the wanted state. The expected times come from one sum: a note spawns at its Delay
// minus the travel time, which is this distance over 10 * speed. The distance is 3790 units, so at
// speed 100 the trip takes 3.79 s and a note with Delay 6.0 spawns at 2.21 s.
constexpr float kDistance = 2 * 1920.0f + 250 - 300;   // start line to target line

using Scheduler = ChartScene;

// Returns the first active arrow of the lane in pool order, or null when there is none, so callers
// assert on the result before using it. The active check keeps out idle arrows whose index happens
// to match.
Arrow_Behaviour* busy_tap(const std::vector<Arrow_Behaviour*>& pool, int lane) {
    for (auto* a : pool)
        if (a->object().active_self() && a->Arrow_Index == lane) return a;
    return nullptr;
}

// The difficulty goes to both sides, and the speed is what the spawned arrow must then carry. An
// arrow covers 10 * speed units a second.
struct SpeedCase {
    int32_t difficulty;
    float speed;   // level 80 + note 20 + 80 per difficulty step
};

class SpawnTiming : public Scheduler, public ::testing::WithParamInterface<SpeedCase> {};

// An arrow is where the music says it is: placed and moved by the chart
// clock as the frame will be seen (the frame's clock plus its length), so it
// meets the target line in the frame whose picture shows its Delay.
TEST_P(SpawnTiming, FliesWhereTheMusicSaysAndArrivesAtItsDelay) {
    const SpeedCase c = GetParam();
    build({.player = {{1, 6.0f, 20, 0}}, .opponent = {{3, 6.0f, 20, 0}}});
    player->change_Level_Hard(c.difficulty);
    opponent->change_Level_Hard(c.difficulty);
    start();

    const float spawn_at = 6.0f - kDistance / (10 * c.speed);
    ASSERT_GT(frames_until([&] { return player->Reached_Note_Index == 1; }), 0);
    EXPECT_LT(seen_before, spawn_at);
    EXPECT_GE(seen, spawn_at);

    Arrow_Behaviour* a = busy_tap(taps, 1);
    ASSERT_NE(a, nullptr);
    EXPECT_FLOAT_EQ(a->Speed, c.speed);
    EXPECT_FLOAT_EQ(a->rect_transform->transform.position.x, kLaneX[0]);
    const float v = c.speed * 10;
    const float step = v * kFrame;
    // Set on the start line; from its first step on, whatever the spawn's
    // lateness, as far along as the music is past the spawn time.
    // (The music position a frame's steps read stays readable after it.)
    EXPECT_FLOAT_EQ(y_of(a), 4090.0f);
    app->frame();
    EXPECT_NEAR(y_of(a), 300 + (6.0f - (now() + kFrame)) * v, 0.05f * step);

    const float y0 = y_of(a);
    app->frame();
    EXPECT_NEAR(y0 - y_of(a), step, 0.01f * step);

    float before = now();
    ASSERT_GT(frames_until([&] {
                  if (y_of(a) <= 300) return true;
                  before = now();
                  return false;
              }),
              0);
    EXPECT_GE(now() + kFrame, 6.0f);
    EXPECT_LT(before + kFrame, 6.0f);
    // The opponent's arrow of the same Delay arrives in the same frame.
    EXPECT_EQ(reports().count("sing 3"), 1);
}

INSTANTIATE_TEST_SUITE_P(Difficulty, SpawnTiming,
                         ::testing::Values(SpeedCase{0, 100}, SpeedCase{1, 180}, SpeedCase{2, 260}),
                         [](const auto& info) { return "Difficulty" + std::to_string(info.param.difficulty); });

// The chord's second note spawns a frame later, but both fly side by side.
TEST_F(Scheduler, ChordSpawnsOnSuccessiveFramesAndFliesSideBySide) {
    build({.player = {{1, 6.0f, 20, 0}, {4, 6.0f, 20, 0}}});
    start();
    ASSERT_GT(frames_until([&] { return player->Reached_Note_Index == 1; }), 0);
    app->frame();
    EXPECT_EQ(player->Reached_Note_Index, 2) << "the second note waits exactly one frame";
    app->frames(3);
    Arrow_Behaviour* first = busy_tap(taps, 1);
    Arrow_Behaviour* second = busy_tap(taps, 4);
    ASSERT_TRUE(first && second);
    EXPECT_NEAR(y_of(second), y_of(first), 0.01f);
}

TEST_F(Scheduler, NoteWithNegativeSpawnTimeSpawnsAtOnceOnItsPathAndArrivesOnTime) {
    build({.player = {{2, 1.0f, 20, 0}}});
    start();
    const int n = frames_until([&] { return player->Reached_Note_Index == 1; });
    ASSERT_GT(n, 0);
    EXPECT_LE(n, 2);
    Arrow_Behaviour* a = busy_tap(taps, 2);
    ASSERT_NE(a, nullptr);
    // Its first step takes it where the music says, part way down its
    // path, so it is not late.
    app->frame();
    EXPECT_LT(y_of(a), 300 + 1000 * 1.0f);
    ASSERT_GT(frames_until([&] { return y_of(a) <= 300; }), 0);
    EXPECT_NEAR(seen + kFrame, 1.0f, kFrame);
}

TEST_F(Scheduler, SpawnTimeOfExactlyZeroSpawnsWithoutTheClock) {
    // 3.79 - 3790 / 1000 is exactly 0 in float.
    build({.player = {{3, 3.79f, 20, 0}}});
    // Set by hand in place of start(), so the scheduler runs while the music stands still. A note
    // that waited for the clock would never spawn here.
    player->process_The_Story = true;   // music not started
    app->frame();
    EXPECT_EQ(player->Reached_Note_Index, 1);
    EXPECT_NE(busy_tap(taps, 3), nullptr);
    EXPECT_FALSE(clock->check_time) << "no check armed";
    EXPECT_TRUE(player->arrows_story_ended) << "the last note marks the chart ended";
    EXPECT_FALSE(player->process_The_Story);
}

TEST_F(Scheduler, ChartIsFinalTheMomentItsLastNoteSpawns) {
    build({.player = {{1, 5.0f, 20, 0}, {2, 5.5f, 20, 0}}});
    start();
    ASSERT_GT(frames_until([&] { return player->Reached_Note_Index == 1; }), 0);
    // The first note is out, but the second waits for 5.5 - 3.79 = 1.71 s. Final means that no
    // note is left to spawn, not that the arrows are gone.
    EXPECT_FALSE(player->is_the_game_final());
    ASSERT_GT(frames_until([&] { return player->Reached_Note_Index == 2; }), 0);
    EXPECT_TRUE(player->is_the_game_final());
    EXPECT_TRUE(player->arrows_story_ended);
    EXPECT_EQ(player->Arrows_Count_in_Screen(), 2) << "both still travelling";
}

TEST_F(Scheduler, PausedGameFreezesArrowsAndPausedMusicStopsSpawning) {
    build({.player = {{1, 4.0f, 20, 0}, {2, 8.0f, 20, 0}}});
    start();
    ASSERT_GT(frames_until([&] { return player->Reached_Note_Index == 1; }), 0);
    app->frames(10);
    Arrow_Behaviour* a = busy_tap(taps, 1);
    ASSERT_NE(a, nullptr);
    const float y = y_of(a);
    lb::Time::set_scale(0);
    music->pause();
    app->frames(600);
    EXPECT_FLOAT_EQ(y_of(a), y);
    EXPECT_EQ(player->Reached_Note_Index, 1) << "the second spawn time (4.21 s) is never reached";
    lb::Time::set_scale(1);
    music->unpause();
    app->frames(2);   // the music goes on once the mixer has the resume
    EXPECT_LT(y_of(a), y);
}

// --- pools -------------------------------------------------------------------

struct SlotCase {
    std::vector<int32_t> flags;
    // The index get_Available_Arrow must return, or -1 when every flag is set.
    int32_t slot;
};

class Slots : public Scheduler, public ::testing::WithParamInterface<SlotCase> {};

TEST_P(Slots, TheHighestFreeSlotIsTaken) {
    build({.player = {{1, 5.0f, 20, 0}}, .taps = 4});
    // Overwrites the busy flags directly, one for each of the four tap arrows built above, so no
    // note has to be played to fill the pool.
    player->Processing_Arrows = GetParam().flags;
    EXPECT_EQ(player->get_Available_Arrow(), GetParam().slot);
}

// Named by the busy flags, e.g. Busy0101 (slot 0 free, 1 busy, ...).
INSTANTIATE_TEST_SUITE_P(Pool, Slots,
                         ::testing::Values(SlotCase{{0, 1, 0, 1}, 2}, SlotCase{{0, 0, 0, 0}, 3},
                                           SlotCase{{0, 1, 1, 1}, 0}, SlotCase{{1, 1, 1, 1}, -1}),
                         [](const auto& info) {
                             // The flags are joined into the name because test names take no
                             // punctuation and must differ within the suite.
                             std::string name = "Busy";
                             for (int32_t f : info.param.flags) name += std::to_string(f);
                             return name;
                         });

TEST_F(Scheduler, ExhaustedTapPoolLogsAndLeavesTheArrowInFlightAlone) {
    build({.player = {{1, 5.0f, 20, 0}, {2, 5.3f, 20, 0}}, .taps = 1});
    start();
    // The notes spawn at 1.21 s and 1.51 s, so the only arrow is still travelling when the second
    // comes due. The index moves on even though that note is dropped; otherwise the chart would
    // stall on it.
    ASSERT_GT(frames_until([&] { return player->Reached_Note_Index == 2; }), 0);
    EXPECT_EQ(app->error_log(), std::vector<std::string>{"Gonna Need More Arrows"});
    EXPECT_EQ(player->Left_Side.size(), 1u);
    EXPECT_TRUE(player->Down_Side.empty()) << "the dropped note takes no lane entry";
    EXPECT_EQ(taps[0]->Arrow_Index, 1) << "the busy arrow was not set up again";
    // The song still ends: the one arrow runs out and the phrase is reported.
    ASSERT_GT(frames_until([&] { return reports().count("phrase_end player") == 1; }), 0);
}

TEST_F(Scheduler, ExhaustedHoldPoolHasItsOwnLine) {
    // The last number of a note is its hold length, and a value above 0 draws from the hold pool.
    // With one hold arrow the second note finds none free.
    build({.player = {{1, 5.0f, 20, 2}, {2, 5.3f, 20, 1}}, .holds = 1});
    start();
    ASSERT_GT(frames_until([&] { return player->Reached_Note_Index == 2; }), 0);
    EXPECT_EQ(app->error_log(), std::vector<std::string>{"Gonna Need More Arrows used:0"});
    // These are the flags of the six tap arrows a scene has by default. They stay 0 both for the
    // hold that was placed and for the one that was dropped.
    EXPECT_EQ(player->Processing_Arrows, (std::vector<int32_t>(6, 0))) << "taps never lend to holds";
}

TEST_F(Scheduler, LaneOutsideOneToFourPlaysAsTheRightLane) {
    build({.player = {{7, 5.0f, 20, 0}}});
    start();
    ASSERT_GT(frames_until([&] { return player->Reached_Note_Index == 1; }), 0);
    ASSERT_EQ(player->Right_Side.size(), 1u);
    EXPECT_FLOAT_EQ(player->Right_Side[0]->rect_transform->transform.position.x, kLaneX[3]);
    EXPECT_EQ(player->Right_Side[0]->Arrow_Img->color, player->Right_Arrow_Color);
}

TEST_F(Scheduler, ReusedArrowKeepsItsLookForTheSameLane) {
    // The second note spawns after the first arrow has left (4.55 s).
    build({.player = {{2, 4.0f, 20, 0}, {2, 9.0f, 20, 0}}, .taps = 1});
    start();
    ASSERT_GT(frames_until([&] { return player->Reached_Note_Index == 1; }), 0);
    EXPECT_EQ(taps[0]->Arrow_Img->sprite, lb::sprite("arrow_down"));
    // A look set by hand stays: the same lane is not re-applied.
    taps[0]->Arrow_Img->color = lb::Color(0, 0, 0, 1);
    // The only arrow has to be back in the pool before the second note is due at 9.0 - 3.79 = 5.21
    // s, or that note would be dropped and the colour check would prove nothing.
    ASSERT_GT(frames_until([&] { return !active(taps[0]); }), 0);
    ASSERT_GT(frames_until([&] { return player->Reached_Note_Index == 2; }), 0);
    EXPECT_EQ(taps[0]->Arrow_Img->color, lb::Color(0, 0, 0, 1));
}

// --- opponent ----------------------------------------------------------------

TEST_F(Scheduler, OpponentHoldNotePlaysAsATapAndArrivesOnTheTargetLine) {
    build({.player = {{1, 20.0f, 20, 0}}, .opponent = {{2, 5.0f, 20, 3}}});
    start();
    Enemy_Arrow* a = nullptr;
    ASSERT_GT(frames_until([&] { return opponent->Reached_Note_Index == 1; }), 0);
    for (auto* e : enemy)
        if (active(e)) a = e;
    ASSERT_NE(a, nullptr);
    // The frame it lands exactly on the target line is the frame it arrives.
    ASSERT_GT(frames_until([&] { return !active(a); }), 0);
    EXPECT_FLOAT_EQ(y_of(a), 300);
    EXPECT_EQ(reports().events, (std::vector<std::string>{"camera_enemy", "sing 2", "phrase_end opponent"}));
    EXPECT_NEAR(seen + kFrame, 5.0f, kFrame);
    EXPECT_EQ(opponent->Processing_Arrows, std::vector<int32_t>(6, 0));
}

// Both notes of a chord arrive on the beat, in one frame, each turning the
// camera and posing the rival; the phrase ends after the last.
TEST_F(Scheduler, OpponentChordArrivesTogetherAndReportsAfterTheLast) {
    build({.player = {{1, 20.0f, 20, 0}}, .opponent = {{1, 5.0f, 20, 0}, {3, 5.0f, 20, 0}}});
    start();
    ASSERT_GT(frames_until([&] { return reports().count("sing 1") == 1; }), 0);
    EXPECT_NEAR(seen + kFrame, 5.0f, kFrame);
    EXPECT_EQ(reports().count("sing 3"), 1);
    EXPECT_EQ(reports().count("camera_enemy"), 2);
    ASSERT_EQ(reports().events.size(), 5u);
    EXPECT_EQ(reports().events.back(), "phrase_end opponent");
}

// --- counts ------------------------------------------------------------------

TEST_F(Scheduler, StoryCountCoversTheWholeLevelOnlyInStoryMode) {
    // The scene's own chart has 2 notes and the listed ones 1 and 3, so the whole level has 2 + 1
    // + 3 = 6.
    SceneSetup s{.player = {{1, 5, 20, 0}, {2, 6, 20, 0}},
                 .player_rest = {{{1, 5, 20, 0}}, {{1, 5, 20, 0}, {2, 5, 20, 0}, {3, 5, 20, 0}}}};
    build(s);
    EXPECT_EQ(player->get_Story_Counts(), 2) << "free play ignores the listed charts";
    player->is_A_StoryMode = true;
    EXPECT_EQ(player->get_Story_Counts(), 6);
}

}  // namespace
