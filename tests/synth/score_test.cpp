/*
 * Checks the score parser and the sequencer with small scores written inline. A table of broken
 * scores runs through one parameterised test, which expects parse_score to throw a ScoreError with
 * the right line and wording. The plain tests cover errors that belong to no line, the two uses of
 * '#', and how sequence() turns sections into timed notes and drum hits.
 */
#include <gtest/gtest.h>

#include <string>

#include "render.h"
#include "score.h"

using namespace lb::synth;

namespace {

// Lines 1-6 of every case; the broken part follows from line 7 on.
const std::string k_head =
    "tempo 120\n"
    "instrument lead wave=square\n"
    "instrument bass wave=saw\n"
    "kit kit\n"
    "voices lead bass\n"
    "# the case follows\n";

// The name becomes part of the gtest test name, so it must be unique and hold only letters, digits
// or underscores. The line counts from the start of the whole score, k_head included.
struct BadCase {
    const char* name;
    std::string body;
    int line;
    const char* says;
};

class ScoreErrorTest : public ::testing::TestWithParam<BadCase> {};

TEST_P(ScoreErrorTest, NamesTheLineAndTheProblem) {
    const BadCase c = GetParam();
    try {
        parse_score(k_head + c.body, "case.score");
        FAIL() << "accepted a broken score";
    } catch (const ScoreError& e) {
        EXPECT_EQ(e.line(), c.line) << e.what();
        EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Broken, ScoreErrorTest,
    ::testing::Values(
        BadCase{"unknown_command", "tempo 100\nwobble 3\n", 8, "unknown command 'wobble'"},
        BadCase{"bad_pitch", "pattern p\n  c4 h4\nend\n", 8, "bad pitch 'h4'"},
        BadCase{"bad_octave", "pattern p\n  c9\nend\n", 8, "octave"},
        BadCase{"bar_line_mid_bar", "phrase p\n  c4:4 d4:4 | e4:8\nend\n", 8, "bar line after 8 steps"},
        BadCase{"three_note_chord_in_phrase", "phrase p\n  c4:4\n  c4+e4+g4:4\nend\n", 9, "at most two"},
        BadCase{"unclosed_block", "pattern p\n  c4:4\n", 7, "not closed"},
        BadCase{"empty_pattern", "pattern p\nend\n", 7, "has no notes"},
        BadCase{"drum_rows_differ", "drums d\n  kick X...\n  snare ..x\nend\n", 9, "3 steps"},
        BadCase{"bad_drum_char", "drums d\n  kick X..o\nend\n", 8, "bad drum step 'o'"},
        BadCase{"unknown_setting", "instrument pad wave=sine shimmer=2\n", 7, "shimmer"},
        BadCase{"value_out_of_range", "instrument pad reso=3\n", 7, "reso=3"},
        BadCase{"not_a_number", "instrument pad gain=loud\n", 7, "not a number"},
        BadCase{"defined_twice", "instrument lead wave=sine\n", 7, "defined twice"},
        BadCase{"unknown_track", "pattern p\n  c4:16\nend\nsection s 1\n  piano p\nend\n", 11, "no instrument or kit 'piano'"},
        BadCase{"missing_pattern", "section s 1\n  lead nothing\nend\n", 8, "no pattern 'nothing'"},
        BadCase{"drums_for_instrument", "drums d\n  kick X...\nend\nsection s 1\n  lead d\nend\n", 11, "no pattern 'd'"},
        BadCase{"phrase_past_section", "phrase p\n  c4:16 | d4:16\nend\nsection s 2\n  opponent 1 p\nend\n", 11, "runs past the end"},
        BadCase{"bar_outside_section", "phrase p\n  c4:4\nend\nsection s 2\n  opponent 2 p\nend\n", 11, "outside the section"},
        BadCase{"repeat_unknown", "repeat chorus\n", 7, "no section 'chorus'"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Score, MissingTempoOrSectionsIsAWholeFileError) {
    for (const char* text : {"instrument a\n", "tempo 100\n"}) {
        try {
            parse_score(text, "x");
            FAIL() << text;
        } catch (const ScoreError& e) {
            EXPECT_EQ(e.line(), 0) << e.what();
        }
    }
}

TEST(Score, HashInsidePitchIsNotAComment) {
    const Score sc = parse_score("tempo 100\ninstrument a\npattern p\n  f#4:4 c#5 # a comment\nend\nsection s 1\n  a p\nend\n", "x");
    const Pattern& p = sc.patterns.at("p");
    ASSERT_EQ(p.notes.size(), 2u);
    EXPECT_EQ(p.notes[0].pitches[0], 66);
    EXPECT_EQ(p.notes[1].pitches[0], 73);
    // c#5 gives no length yet counts 4 steps, so the pattern is 4 + 4 long.
    EXPECT_EQ(p.length, 8);
}

TEST(Score, SequencingLoopsPatternsTransposesAndRepeatsSections) {
    const Score sc = parse_score(
        "tempo 120\n"
        "instrument a\n"
        "kit k\n"
        "pattern two\n  c4:4 r:4\nend\n"       // 8 steps: two notes per bar
        "drums d\n  kick X.......\nend\n"
        "section s 1\n  a two+2\n  k d\nend\n"
        "section t 2\n  a two*2\nend\n"
        "repeat s\n",
        "x");
    // Bars: 1 for s, 2 for t and 1 for the repeat of s, at 16 steps each. At tempo 120 a step
    // lasts 0.125 s, so 64 steps take 8 s.
    EXPECT_EQ(sc.total_steps(), 4 * 16);
    EXPECT_DOUBLE_EQ(sc.music_seconds(), 8.0);
    const Timeline tl = sequence(sc);
    std::vector<int> steps, pitches;
    for (const NoteEvent& e : tl.notes) {
        steps.push_back(e.step);
        pitches.push_back(e.pitch);
    }
    EXPECT_EQ(steps, (std::vector<int>{0, 8, 16, 24, 32, 40, 48, 56}));
    // Section s plays c4 two semitones up, as 62, and its repeat at step 48 does so again; t plays
    // it plain, as 60.
    EXPECT_EQ(pitches, (std::vector<int>{62, 62, 60, 60, 60, 60, 62, 62}));
    std::vector<int> kicks;
    for (const DrumEvent& e : tl.drums) kicks.push_back(e.step);
    EXPECT_EQ(kicks, (std::vector<int>{0, 8, 48, 56}));
}

}  // namespace
