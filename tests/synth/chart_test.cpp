#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "chart.h"
#include "score.h"

using namespace lb::synth;

namespace {

Pattern phrase_of(const std::string& notes) {
    const Score sc = parse_score("tempo 100\ninstrument a\nphrase p\n" + notes + "\nend\nsection s 1\n  a x\nend\npattern x\n c4\nend\n",
                                 "x");
    return sc.phrases.at("p");
}

TEST(Lanes, FollowTheMelodyWithinItsPhrase) {
    struct Case {
        const char* notes;
        std::vector<std::vector<int>> lanes;
    };
    const Case cases[] = {
        {"c4 d4 e4 f4", {{1}, {2}, {3}, {4}}},                         // a rising line walks left to right
        {"f4 e4 d4 c4", {{4}, {3}, {2}, {1}}},
        {"c4 g4 c4 g4", {{1}, {4}, {1}, {4}}},                         // two pitches: the outer lanes
        {"c4 d4 e4 f4 g4 a4 b4 c5", {{1}, {1}, {2}, {2}, {3}, {3}, {4}, {4}}},
        {"e4 e4 r e4", {{1 + 64 % 4}, {1 + 64 % 4}, {1 + 64 % 4}}},    // one pitch, rests skipped
        {"c4+c5 d4 e4", {{1, 4}, {2}, {3}}},
        {"c4 c4+d4 d4 e4 f4 g4 a4 b4", {{1}, {1, 2}, {2}, {3}, {3}, {4}, {4}, {4}}},
        {"c5 c5 c5 c5 c5 c5 c4+d4 e5", {{3}, {3}, {3}, {3}, {3}, {3}, {1, 2}, {4}}},  // a chord never doubles a lane
    };
    for (const Case& c : cases) EXPECT_EQ(phrase_lanes(phrase_of(c.notes)), c.lanes) << c.notes;
}

TEST(Lanes, QuickStepsToAnotherPitchChangeLaneTheWayTheMelodyGoes) {
    // Eight rising notes share four lanes; as sixteenths (0.125 s apart at
    // 120 BPM) each step up must not repeat the lane of the note before,
    // except against the right edge. As quarter notes the plain mapping holds.
    for (const int len : {1, 4}) {
        const std::string l = std::to_string(len);
        const Score sc = parse_score("tempo 120\nnote_speed 50\ninstrument o\ninstrument p\nvoices o p\n"
                                     "phrase up\n  c4:" + l + " d4 e4 f4 g4 a4 b4 c5\nend\n"
                                     "section intro 3\nend\nsection d 4\n  opponent 0 up\n  player 2 up\nend\n",
                                     "x");
        const Charts ch = make_charts(sc, 45);
        ASSERT_EQ(ch.player.size(), 8u);
        for (size_t i = 1; i < 8; ++i) {
            if (len == 1) {
                if (ch.player[i - 1].lane < 4) {
                    EXPECT_NE(ch.player[i].lane, ch.player[i - 1].lane) << "note " << i;
                }
            } else {
                EXPECT_EQ(ch.player[i].lane, 1 + static_cast<int>(i) / 2) << "note " << i;
            }
        }
    }
}

TEST(Lanes, RepeatedQuickNotesTakeTurnsInTwoLanes) {
    // One pitch as sixteenths at 120 BPM: 0.125 s apart, where one lane needs
    // 0.2 s for the player (190 units at 950 units/s) and 0.211 s for the
    // rival. As quarter notes they may stay in their lane.
    for (const int len : {1, 4}) {
        const std::string l = std::to_string(len);
        const Score sc = parse_score("tempo 120\nnote_speed 50\ninstrument o\ninstrument p\nvoices o p\n"
                                     "phrase same\n  e4:" + l + " e4 e4 e4 e4 e4 e4 e4\nend\n"
                                     "section intro 3\nend\nsection d 4\n  opponent 0 same\n  player 2 same\nend\n",
                                     "x");
        const Charts ch = make_charts(sc, 45);
        for (const auto* side : {&ch.player, &ch.opponent}) {
            ASSERT_EQ(side->size(), 8u);
            for (size_t i = 1; i < 8; ++i) {
                if (len == 1) {
                    EXPECT_NE((*side)[i].lane, (*side)[i - 1].lane) << "note " << i;
                    EXPECT_LE(std::abs((*side)[i].lane - (*side)[0].lane), 1) << "note " << i << " strays";
                } else {
                    EXPECT_EQ((*side)[i].lane, (*side)[0].lane) << "note " << i;
                }
            }
        }
    }
}

TEST(Holds, StepsFollowTheBarLength) {
    struct Case {
        double seconds, level, speed;
        int steps;
    };
    // (seconds x 10 x speed + 300) / 500, rounded.
    for (const Case c : {Case{0.5, 50, 50, 2}, Case{1.2, 50, 50, 3}, Case{0.1, 50, 50, 1}, Case{1.0, 40, 50, 2}, Case{2.0, 60, 60, 5}}) {
        EXPECT_EQ(hold_steps_for(c.seconds, c.level, c.speed), c.steps) << c.seconds << " s at " << c.level + c.speed;
        // A hold of n steps takes 500n - 300 units of bar.
        EXPECT_NEAR(hold_seconds(c.steps, c.level, c.speed), (500.0 * c.steps - 300.0) / (10.0 * (c.level + c.speed)), 1e-12);
    }
}

// 120 BPM: a step is 0.125 s, a bar 2 s. Level speed 45 + note speed 50
// travels 3790 / 950 = 3.99 s, so the first note must come at 4.49 s or later.
std::string song(const std::string& sections) {
    return "tempo 120\nnote_speed 50\nhold_steps 8\ntail 1\n"
           "instrument opp wave=square\ninstrument me wave=saw\nvoices opp me\n"
           "phrase call\n  c4:4 e4 g4 c5 | c5:16\nend\n"
           "phrase reply\n  g4:4 e4 d4 c4 | c4:4 r:12\nend\n" +
           sections;
}

TEST(Charts, NotesLandOnTheSungOnsetsWithHoldsForLongNotes) {
    const Score sc = parse_score(song("section intro 3\nend\n"
                                      "section duel 4\n  opponent 0 call\n  player 2 reply+5\nend\n"),
                                 "x");
    const Charts ch = make_charts(sc, 45);
    ASSERT_EQ(ch.opponent.size(), 5u);
    ASSERT_EQ(ch.player.size(), 5u);
    // The duel starts after 3 bars = 6 s.
    const double expect_opp[] = {6.0, 6.5, 7.0, 7.5, 8.0};
    const double expect_player[] = {10.0, 10.5, 11.0, 11.5, 12.0};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_DOUBLE_EQ(ch.opponent[i].delay, expect_opp[i]);
        EXPECT_DOUBLE_EQ(ch.player[i].delay, expect_player[i]);
        EXPECT_EQ(ch.opponent[i].hold, 0) << "the opponent never holds";
        EXPECT_FLOAT_EQ(ch.player[i].speed, 50.0f);
    }
    // Opponent's last note is 16 steps long, but the opponent chart has no holds;
    // the player's notes are all short.
    for (const ChartNote& n : ch.player) EXPECT_EQ(n.hold, 0);
    EXPECT_EQ(ch.player[0].lane, 4);   // g4 is the reply's highest pitch (after transposition too)
    EXPECT_EQ(ch.player[4].lane, 1);

    // The same phrase sung by the player holds its long last note: 15 steps
    // of sound = 1.875 s -> round((1.875 x 950 + 300) / 500) = 4 steps.
    const Score sc2 = parse_score(song("section intro 3\nend\n"
                                       "section duel 4\n  opponent 0 reply\n  player 2 call\nend\n"),
                                  "x");
    const Charts ch2 = make_charts(sc2, 45);
    ASSERT_EQ(ch2.player.size(), 5u);
    EXPECT_EQ(ch2.player[4].hold, 4);
    EXPECT_EQ(ch2.player[3].hold, 0);
    EXPECT_TRUE(check_chart(ch2.player, 45, sc2.clip_seconds(), true).what.empty());
}

TEST(Charts, BrokenTurnsPointAtThePlacement) {
    struct Case {
        const char* name;
        std::string sections;
        int line;
        const char* says;
    };
    // song() puts the sections from line 14 on.
    const Case cases[] = {
        {"first_note_too_early", "section duel 4\n  opponent 0 call\n  player 2 reply\nend\n", 14, "before its arrow can travel in"},
        {"player_first", "section intro 3\nend\nsection duel 4\n  player 0 reply\n  opponent 2 call\nend\n", 16, "before the opponent"},
        {"overlap", "section intro 3\nend\nsection duel 4\n  opponent 0 call\n  player 1 reply\nend\n", 16, "still sung"},
    };
    for (const Case& c : cases) {
        const Score sc = parse_score(song(c.sections), "x");
        try {
            make_charts(sc, 45);
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const ScoreError& e) {
            EXPECT_EQ(e.line(), c.line) << c.name << ": " << e.what();
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << c.name << ": " << e.what();
        }
    }
}

TEST(Charts, HoldIsShortenedBeforeTheNextNote) {
    // A long note followed closely by another: the hold must let go in time.
    const Score sc = parse_score(
        "tempo 120\nnote_speed 50\nhold_steps 4\ninstrument o\ninstrument p\nvoices o p\n"
        "phrase a\n  c4:16 | r:16\nend\n"
        "phrase b\n  c4:6 d4:2 e4:8 | r:16\nend\n"
        "section intro 3\nend\nsection d 4\n  opponent 0 a\n  player 2 b\nend\n",
        "x");
    const Charts ch = make_charts(sc, 45);
    ASSERT_EQ(ch.player.size(), 3u);
    ASSERT_GE(ch.player[0].hold, 1);
    EXPECT_LE(ch.player[0].delay + hold_seconds(ch.player[0].hold, 45, 50), ch.player[1].delay - 0.1 + 1e-9);
}

TEST(Charts, ALongChordHoldsOnlyOneOfItsNotes) {
    // The match follows one held note at a time, so the chord's partner is a tap.
    const Score sc = parse_score(
        "tempo 120\nnote_speed 50\nhold_steps 4\ninstrument o\ninstrument p\nvoices o p\n"
        "phrase a\n  c4:16 | r:16\nend\n"
        "phrase b\n  c4:4 e4+g4:8 c4:4 | r:16\nend\n"
        "section intro 3\nend\nsection d 4\n  opponent 0 a\n  player 2 b\nend\n",
        "x");
    const Charts ch = make_charts(sc, 45);
    ASSERT_EQ(ch.player.size(), 4u);
    EXPECT_DOUBLE_EQ(ch.player[1].delay, ch.player[2].delay);
    EXPECT_GE(ch.player[1].hold, 1);
    EXPECT_EQ(ch.player[2].hold, 0);
}

struct CheckCase {
    const char* name;
    std::vector<ChartNote> notes;
    bool player;
    int at;             // note at fault, -2 = chart accepted
    const char* says;
};

ChartNote n(int lane, double delay, int hold = 0, float speed = 50) { return ChartNote{lane, delay, speed, hold, 0}; }

class CheckChartTest : public ::testing::TestWithParam<CheckCase> {};

TEST_P(CheckChartTest, FindsTheNoteAtFault) {
    const CheckCase& c = GetParam();
    // Level speed 45: travel 3.99 s, first note from 4.49 s; clip 20 s.
    const ChartProblem p = check_chart(c.notes, 45, 20.0, c.player);
    if (c.at == -2) {
        EXPECT_TRUE(p.what.empty()) << p.what;
        return;
    }
    EXPECT_EQ(p.note, c.at) << p.what;
    EXPECT_NE(p.what.find(c.says), std::string::npos) << p.what;
}

INSTANTIATE_TEST_SUITE_P(
    Rules, CheckChartTest,
    ::testing::Values(
        CheckCase{"good", {n(1, 5.0), n(2, 5.0), n(3, 6.0, 2), n(3, 8.0)}, true, -2, ""},
        CheckCase{"empty", {}, true, -1, "no notes"},
        CheckCase{"first_too_early", {n(1, 4.4), n(2, 6.0)}, true, 0, "before its arrow"},
        CheckCase{"bad_lane", {n(1, 5.0), n(5, 6.0)}, true, 1, "lane 5"},
        // A slower note spawns earlier than the one before it.
        CheckCase{"spawn_order", {n(1, 8.0, 0, 90), n(2, 8.1, 0, 10)}, true, 1, "spawns before"},
        CheckCase{"three_at_once", {n(1, 5.0), n(2, 6.0), n(3, 6.0), n(4, 6.0)}, true, 1, "3 notes"},
        CheckCase{"past_the_clip", {n(1, 5.0), n(2, 19.9, 3)}, true, 1, "after the music has ended"},
        CheckCase{"opponent_hold", {n(1, 5.0, 1)}, false, 0, "not allowed"},
        CheckCase{"hold_into_lane", {n(1, 5.0, 3), n(1, 5.6)}, true, 0, "runs into"},
        CheckCase{"two_holds_at_once", {n(1, 5.0, 2), n(4, 5.0, 2)}, true, 1, "while another is held"},
        CheckCase{"hold_under_a_hold", {n(1, 5.0, 3), n(2, 5.5, 1)}, true, 1, "while another is held"},
        // Readable on screen: at 950 units/s two 190-unit arrows of a lane
        // need 0.2 s; a hold's bar reaches 500 a step above its head, kept 48 clear.
        CheckCase{"taps_touch_in_a_lane", {n(2, 5.0), n(2, 5.15)}, true, 1, "overlaps the arrow"},
        CheckCase{"taps_just_clear", {n(2, 5.0), n(2, 5.2), n(1, 5.3)}, true, -2, ""},
        CheckCase{"bar_over_the_next_arrow", {n(1, 5.0, 1), n(1, 5.6)}, true, 1, "overlaps the arrow"},
        CheckCase{"bar_clear_of_the_next_arrow", {n(1, 5.0, 1), n(1, 5.7)}, true, -2, ""},
        // 45 + 150 + two difficulty steps: 3550 units/s leaves +-85 ms.
        CheckCase{"too_fast_for_the_window", {n(1, 5.0, 0, 150)}, true, 0, "hit window"},
        // The rival's lanes show a second in 341 units, arrows 72 tall: 0.211 s.
        CheckCase{"rival_arrows_touch", {n(3, 5.0), n(3, 5.2)}, false, 1, "rival"},
        CheckCase{"rival_arrows_clear", {n(3, 5.0), n(3, 5.22), n(4, 5.3)}, false, -2, ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
