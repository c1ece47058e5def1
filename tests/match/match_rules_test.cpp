// Score, combo, misses, the slider, the miss limit, the end of a song.
#include "song_rig.h"

namespace {
// Early notes as given, the rest far away: 40 notes, a miss limit of 8.
std::shared_ptr<Music_Story> early_then_far(std::initializer_list<N> early, int total = 40) {
    // The total includes the early notes, and the filler goes on with the same index: one early
    // note and a total of 40 put the first far note in lane 2 at 30.5 s. The miss limit follows
    // from the total, so a test picks its limit through this number.
    auto c = chart(early);
    for (int i = int(c->notes.size()); i < total; ++i) c->notes.push_back({1 + i % 4, 30 + 0.5f * float(i), 20, 0});
    return c;
}
}  // namespace

// The head start is 160, worth four hits of 40 points. It does not come from the rival's four
// notes: the end delay test has one rival note and still finishes on 160 + 40 = 200.
TEST_F(SongRig, FreshSongShowsHeadStartAndEvenSlider) {
    build(early_then_far({}), spread(4, 30, 1));
    EXPECT_EQ(label("Score_Text"), "SCORE: 160");
    EXPECT_EQ(label("Miss_Text"), "MISS: 0");
    EXPECT_EQ(label("Combo_Text"), "COMBO: 0");
    EXPECT_FLOAT_EQ(gb->game_slider->value(), 0.5f);
    EXPECT_EQ(gb->notes_counts, 40);
}

struct MissLimitCase {
    const char* name;
    int notes;   // the player's
    // Written out by hand rather than computed from the notes, so the rule is checked against
    // fixed numbers.
    int limit;
};

// One fixture gives the running song, the other the table row, so each row plays in an app of its
// own.
class MissLimit : public SongRig, public ::testing::WithParamInterface<MissLimitCase> {};

// The limit is 20 % of the player's notes, rounded down, one at least. Each
// miss moves the slider 1/limit of the way from even to the rival's end, and
// the limit-th loses at once while notes remain.
TEST_P(MissLimit, TheLimitThMissLosesAndNoneBefore) {
    const MissLimitCase& c = GetParam();
    // With no note due before 30 s, each miss here comes from a press in an empty lane and none
    // from a note going by.
    build(early_then_far({}, c.notes), spread(3, 30, 1));
    start();
    const int before = scene();
    // Stops one short of the limit, so a limit of one skips the loop and the first press below has
    // to lose.
    for (int m = 1; m < c.limit; ++m) {
        tap(1);   // nothing in the lane yet
        ASSERT_EQ(scene(), before) << "lost at miss " << m;
        // With a limit of 8 the third miss gives 0.5 + 0.5 * 3 / 8 = 0.6875.
        EXPECT_NEAR(gb->game_slider->value(), 0.5f + 0.5f * float(m) / float(c.limit), 1e-5) << "miss " << m;
    }
    tap(1);
    EXPECT_EQ(scene(), 5);
    EXPECT_EQ(gc->Miss, c.limit);
    EXPECT_TRUE(gc->get_Allowed_To_Backup()) << "a loss with notes left offers a continue";
}

// Four notes give 0.8, which truncates to 0 and is raised to 1; without that floor the limit would
// be zero.
INSTANTIATE_TEST_SUITE_P(
    Songs, MissLimit,
    ::testing::Values(MissLimitCase{"FortyNotesAllowEight", 40, 8},
                      MissLimitCase{"ThirtySevenNotesTruncateToSeven", 37, 7},   // 7.4
                      MissLimitCase{"ThirtyNineNotesTruncateToSeven", 39, 7},    // 7.8
                      MissLimitCase{"TenNotesAllowTwo", 10, 2},
                      MissLimitCase{"FourNotesStillAllowOne", 4, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SongRig, PressDuringCountdownIsIgnoredButLightsTheLane) {
    build(early_then_far({}), spread(4, 30, 1));
    // Cleared after the build, so the count of 0 further down speaks for this press alone. The
    // test leaves out start(), which keeps the countdown running.
    services->vibration.clear();
    key_down(1);
    EXPECT_EQ(ui->Left_Side_Button->color, (lb::Color{1, 1, 1, 1}));
    EXPECT_EQ(ui->Left_arr->animator->current_state(), "Click");
    key_up(1);
    EXPECT_EQ(ui->Left_Side_Button->color, (lb::Color{1, 1, 1, 0}));
    // The press changes only the look of the lane: no miss, no vibration, no camera move and no
    // points lost.
    EXPECT_EQ(gb->miss, 0);
    EXPECT_EQ(services->vibration.count(), 0);
    EXPECT_FALSE(cam->move_to);
    EXPECT_EQ(label("Score_Text"), "SCORE: 160");
}

TEST_F(SongRig, HitScoresAndWrongPressResetsCombo) {
    build(early_then_far({{1, 6.0f}}), spread(4, 30, 1));
    start();
    run_to_music(6.0f);
    key_down(1);
    // A press that hits plays "Press", while the countdown press in the test above plays "Click".
    EXPECT_EQ(ui->Left_arr->animator->current_state(), "Press");
    key_up(1);
    EXPECT_EQ(label("Score_Text"), "SCORE: 200");
    EXPECT_EQ(label("Combo_Text"), "COMBO: 1");
    // A hit moves the slider down by half its range over the player's note count, here 0.5 / 40 =
    // 0.0125, so one hit makes up for far less than one miss of 0.0625.
    EXPECT_LT(gb->game_slider->value(), 0.5f);

    // A wrong press costs 50 points, more than the 40 a hit earns, and clears the combo.
    tap(2);   // nothing in lane 2
    EXPECT_EQ(label("Score_Text"), "SCORE: 150");
    EXPECT_EQ(label("Miss_Text"), "MISS: 1");
    EXPECT_EQ(label("Combo_Text"), "COMBO: 0");
    // 0.5 + 0.5 * 1/8 - 0.5 * 1/40
    EXPECT_NEAR(gb->game_slider->value(), 0.5f + 0.0625f - 0.0125f, 1e-6);
}

TEST_F(SongRig, ShownScoreNeverGoesNegative) {
    build(early_then_far({}), spread(4, 30, 1));
    start();
    // 160 falls by 50 a press: 110, 60, 10, and then -40, which is shown as 0. Five misses stay
    // below the limit of 8, so the song is still running at the end.
    const char* expected[] = {"SCORE: 110", "SCORE: 60", "SCORE: 10", "SCORE: 0", "SCORE: 0"};
    for (const char* e : expected) {
        tap(3);
        EXPECT_EQ(label("Score_Text"), e);
    }
    EXPECT_EQ(gb->miss, 5);
}

TEST_F(SongRig, PassedNoteCostsAMissButKeepsTheCombo) {
    build(early_then_far({{1, 6.0f}, {2, 6.6f}}), spread(4, 30, 1));
    start();
    run_to_music(6.0f);
    tap(1);
    ASSERT_EQ(gb->combo, 1);
    // The note was due at 6.6 s, so 0.6 s is enough for it to go by unpressed. Only a wrong press
    // clears the combo, which is why it still stands at 1.
    run_to_music(7.2f);   // the lane-2 arrow is past its miss line
    EXPECT_EQ(gb->miss, 1);
    EXPECT_EQ(gb->combo, 1);
    EXPECT_EQ(label("Miss_Text"), "MISS: 1");
}

TEST_F(SongRig, MissLimitLosesAtOnceWhileNotesRemain) {
    build(early_then_far({}, 10), spread(4, 30, 1));   // limit 2
    start();
    const int before = scene();
    tap(1);
    EXPECT_EQ(scene(), before);
    tap(1);
    EXPECT_EQ(scene(), 5);
    EXPECT_TRUE(gc->get_Allowed_To_Backup());
    // The losing miss is in the miss count handed over, though its 50 points are not in the score.
    EXPECT_EQ(gc->Miss, 2);
    // The score handed over is the one last shown, before the losing miss.
    EXPECT_EQ(gc->Score, 110);
    EXPECT_FALSE(gc->lost_Data.is_Story_Mode);
    EXPECT_GT(gc->lost_Data.Song_Lost_Time, 0.0f);
}

TEST_F(SongRig, MissLimitNoLongerLosesOnceTheChartIsSpawned) {
    // Five notes due at once (limit 1), spawned within the first second.
    build(chart({{1, 4.0f}, {2, 4.1f}, {3, 4.2f}, {4, 4.3f}, {1, 4.4f}}), chart({{1, 2.0f}}));
    start();
    run_to_music(1.0f);
    // The limit loses only until the last note has been spawned. This has to hold before the taps,
    // or the first one would end the song with its limit of 5 * 0.2 = 1.
    ASSERT_TRUE(sched->is_the_game_final());
    const int before = scene();
    tap(2);
    tap(2);
    EXPECT_EQ(scene(), before);
    // Every note passes: the slider ends above 0.5, a loss with no continue.
    app->run(10);
    EXPECT_EQ(scene(), 5);
    EXPECT_FALSE(gc->get_Allowed_To_Backup());
}

struct EndCase {
    const char* name;
    // 0 is the player's end, 0.5 even and 1 the rival's end.
    float slider;
    bool dont_lose;
    int scene;
    // Expected true for the wins as well; in this table only the loss at the end of the song gives
    // false.
    bool allowed;   // a continue is offered
};

class EndResult : public SongRig, public ::testing::WithParamInterface<EndCase> {};

TEST_P(EndResult, IsDecidedByTheSlider) {
    const EndCase& c = GetParam();
    build(early_then_far({}), spread(4, 30, 1));
    // The slider and the switch are set by hand and the result is asked for directly, so no song
    // has to be played to reach each end value.
    gb->dont_process_lost = c.dont_lose;
    gb->game_slider->set_value(c.slider);
    gb->process_game_Result();
    app->frame();
    EXPECT_EQ(scene(), c.scene);
    EXPECT_EQ(gc->get_Allowed_To_Backup(), c.allowed);
}

INSTANTIATE_TEST_SUITE_P(
    Songs, EndResult,
    ::testing::Values(EndCase{"EvenWins", 0.5f, false, 4, true}, EndCase{"PlayersEndWins", 0.0f, false, 4, true},
                      EndCase{"JustPastEvenLosesWithoutAContinue", 0.51f, false, 5, false},
                      EndCase{"NeverLoseWinsAtTheRivalsEnd", 1.0f, true, 4, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SongRig, DontProcessLostNeverLosesAtTheLimit) {
    build(early_then_far({}, 10), spread(4, 30, 1));
    gb->dont_process_lost = true;
    start();
    const int before = scene();
    // Three times the limit of 2, so the switch has to hold beyond the first crossing.
    for (int i = 0; i < 6; ++i) tap(4);
    EXPECT_EQ(scene(), before);
}

TEST_F(SongRig, EndDelayIsFourSecondsOfGameTimeAndStopsWhilePaused) {
    build(chart({{1, 6.0f}}), chart({{2, 5.0f}}));
    start();
    run_to_music(6.0f);
    tap(1);   // the last player note: both phrases are over now
    const int before = scene();
    app->key_down(lb::Key::Pause);
    app->frame();
    app->key_up(lb::Key::Pause);
    app->frame();
    ASSERT_TRUE(page->Resume_Page->active_self());
    ASSERT_EQ(lb::Time::scale(), 0.0f);
    // Ten seconds of frames at time scale 0, well over the four of the delay. A delay counted in
    // real time would have changed the scene here.
    app->run(10);
    EXPECT_EQ(scene(), before);
    // Escape resumes from the page (and does not pause again).
    app->key_down(lb::Key::Escape);
    app->frame();
    app->key_up(lb::Key::Escape);
    app->frame();
    ASSERT_FALSE(page->Resume_Page->active_self());
    EXPECT_EQ(lb::Time::scale(), 1.0f);
    // 3.7 s is still short of the four and 0.5 s more passes them. The few frames around the tap
    // and the pause also count, and the 0.3 s margin leaves room for them.
    app->run(3.7);
    EXPECT_EQ(scene(), before);
    app->run(0.5);
    EXPECT_EQ(scene(), 4);
    EXPECT_EQ(gc->Score, 200);
    EXPECT_EQ(gc->combo, 1);
    EXPECT_FALSE(mc->music_playing);   // the win sound replaced the menu music
}

TEST_F(SongRig, HoldScoresThePressAndEveryStepReached) {
    struct Case { double held; int hits; };
    // At 1000 units/s a 3-step hold scores at +0.2, +0.7 and +1.2 s.
    for (Case c : {Case{2.0, 4}, Case{0.45, 2}}) {
        SCOPED_TRACE(c.held);
        // Each case needs a fresh app. gc has to be cleared by hand, because make_state() returns
        // early while it is set and would keep a pointer into the app just destroyed; build()
        // looks up the other pointers again.
        TearDown();
        SetUp();
        gc = nullptr;
        build(early_then_far({{2, 6.0f, 3}}), spread(4, 30, 1));
        start();
        run_to_music(6.0f);
        key_down(2);
        EXPECT_TRUE(gb->Get_Hold_State());
        app->run(c.held);
        key_up(2);
        EXPECT_FALSE(gb->Get_Hold_State());
        // Held for 2 s the press and all three steps score, which makes 4; held for 0.45 s only
        // the press and the step at +0.2 s do, which makes 2.
        EXPECT_EQ(gb->counting_score, c.hits);
        EXPECT_EQ(gb->combo, c.hits);
        EXPECT_EQ(gb->miss, 0);
    }
}

TEST_F(SongRig, ContinueSkipsCountdownAndCarriesTheScore) {
    make_state();
    // The state of the lost session has to be in place before build(), since the song reads it
    // while its scene loads.
    gc->set_Backup_State(true);
    gc->set_Lost_Session_Data({false, 0, 2.5f, 1, 0});
    gc->update_game_data(500, 0, 0);
    // The note at 1 s lies before the 2.5 s where the song picks up again. It must be dropped
    // without a miss, which the last check confirms.
    build(early_then_far({{1, 1.0f}, {1, 8.0f}}), chart({{3, 20.0f}}));
    EXPECT_TRUE(gb->game_start);
    // Used up by this load, so the next song starts from the beginning.
    EXPECT_FALSE(gc->get_Backup_State());
    EXPECT_EQ(label("Score_Text"), "SCORE: 500");
    EXPECT_NEAR(song->time(), 2.5f, 0.05f);
    EXPECT_EQ(lb::find_object("Countdown"), nullptr);   // hidden at once
    run_to_music(8.0f);
    tap(1);
    EXPECT_EQ(label("Score_Text"), "SCORE: 540");
    EXPECT_EQ(label("Miss_Text"), "MISS: 0");
}

TEST_F(SongRig, StoryLevelRunsTheEndDelayAfterEveryChartAndScoresAcrossThem) {
    make_state();
    gc->is_FreePlay_Mode = false;
    build_story({{chart({{1, 5.0f}}), chart({{2, 4.5f}})},
                 {chart({{3, 5.0f}}), chart({{4, 4.5f}})},
                 {chart({{4, 5.0f}}), chart({{1, 4.5f}})}});
    // Counted over all three charts, not just the one being played.
    EXPECT_EQ(gb->notes_counts, 3);
    start();
    const int before = scene();
    const int lanes[3] = {1, 3, 4};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        // The song clock starts again with each chart, so the same 5 s is waited for three times.
        run_to_music(5.0f);
        tap(lanes[k]);
        EXPECT_EQ(gb->counting_score, k + 1);
        app->run(3.8);   // the end delay: same scene, same chart
        EXPECT_EQ(sched->StoryMode_reached_index, k);
        EXPECT_EQ(scene(), before);
        app->run(0.4);
        // After the third chart the song's scene has been left, so sched must not be read any
        // more.
        if (k < 2) {
            EXPECT_EQ(sched->StoryMode_reached_index, k + 1);
            EXPECT_EQ(scene(), before);
        }
    }
    EXPECT_EQ(scene(), 4);
    // The head start of four hits is given once for the level, not once per chart: 160 + 3 * 40 =
    // 280.
    EXPECT_EQ(gc->Score, (4 + 3) * 40);
    EXPECT_EQ(gc->combo, 3);
}
