/*
 * Checks the simulator's script parser, schedule, option parser, help text and trace writer by
 * calling them in-process, with no game run. Script text goes through parse_script, and a Schedule
 * takes over the resulting list and hands lines out as the clock and scene loads move on. Error
 * messages are compared whole, so rewording one in the parser means changing the string here too.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/sim_options.h"
#include "app/sim_script.h"
#include "app/trace_writer.h"
#include "readme_block.h"

using lb::sim::Action;

namespace {

// Twelve lines give ten actions, because the comment line and the blank line produce none. The
// checks index the result by action, not by line.
TEST(SimScript, ParsesEveryActionAndTimeForm) {
    const char* text =
        "# warm-up\n"
        "1.5 tap 2\n"
        "+0.25 tap 3 hold 0.8   # a hold\n"
        "\n"
        "@scene:6+2 press 4\n"
        "@scene:6 release 4\n"
        "10 click Play Button\n"
        "11 pause-button\n"
        "12 app-pause\n"
        "13 app-resume\n"
        "14 back-key 1.5\n"
        "15 ads skip\n";
    std::string err;
    auto a = lb::sim::parse_script(text, "s.txt", err);
    ASSERT_TRUE(a) << err;
    ASSERT_EQ(a->size(), 10u);
    EXPECT_EQ((*a)[0].kind, Action::Kind::Tap);
    // A tap written without "hold" still gets a press length, 0.05 s.
    EXPECT_DOUBLE_EQ((*a)[0].hold, 0.05);
    EXPECT_EQ((*a)[1].when, Action::When::AfterPrevious);
    EXPECT_DOUBLE_EQ((*a)[1].hold, 0.8);
    EXPECT_EQ((*a)[2].when, Action::When::AfterScene);
    EXPECT_EQ((*a)[2].scene, 6);
    EXPECT_DOUBLE_EQ((*a)[2].seconds, 2);
    EXPECT_EQ((*a)[4].name, "Play Button");
    EXPECT_EQ((*a)[4].line, 7);
    // The hold field also carries the back-key duration, and name carries the ads answer just
    // below.
    EXPECT_DOUBLE_EQ((*a)[8].hold, 1.5);
    EXPECT_EQ((*a)[9].name, "skip");
}

TEST(SimScript, BadLinesNameFileAndLine) {
    struct Case { const char* text; const char* want; };
    const Case cases[] = {
        {"1 tap 5\n", "s.txt:1: 'tap' needs a lane from 1 to 4"},
        {"\n\nabc tap 1\n", "s.txt:3: bad time 'abc'"},
        {"1 dance\n", "s.txt:1: unknown action 'dance'"},
        {"1\n", "s.txt:1: missing action after the time"},
        {"1 tap 1 hold\n", "s.txt:1: expected 'hold <seconds>' after the lane"},
        {"1 tap 1 extra\n", "s.txt:1: expected 'hold <seconds>' after the lane"},
        {"1 press 2 3\n", "s.txt:1: unexpected '3'"},
        {"@scene:x+1 tap 1\n", "s.txt:1: bad scene index in '@scene:x+1'"},
        {"-2 tap 1\n", "s.txt:1: bad time '-2'"},
        {"1 ads maybe\n", "s.txt:1: 'ads' needs complete, skip or decline"},
        {"1 click\n", "s.txt:1: 'click' needs an object name"},
        {"1 back-key\n", "s.txt:1: 'back-key' needs a duration in seconds"},
    };
    // Each case holds a single bad line, and err starts empty each time, so the text compared can
    // only come from that case.
    for (const auto& c : cases) {
        std::string err;
        EXPECT_FALSE(lb::sim::parse_script(c.text, "s.txt", err)) << c.text;
        EXPECT_EQ(err, c.want) << c.text;
    }
}

TEST(SimSchedule, SceneBoundLinesWaitForTheirLoadAndStayOnIt) {
    std::string err;
    auto a = lb::sim::parse_script("1 tap 1\n@scene:6+2 tap 2\n@scene:6+3 tap 3\n+1 tap 4\n@scene:6+0.5 tap 1\n", "s", err);
    ASSERT_TRUE(a) << err;
    // The schedule takes the parsed list by move, so the list must not be read after this.
    lb::sim::Schedule s(std::move(*a));
    // A line is handed out once: the later calls with larger times do not return it again.
    EXPECT_EQ(s.due(1.0).size(), 1u);
    EXPECT_TRUE(s.due(50).empty());          // scene 6 has not loaded yet
    // Scene times count from this load, so +2 falls due at 62 and +3 at 63.
    s.scene_loaded(6, 60);
    EXPECT_TRUE(s.due(61.9).empty());
    EXPECT_EQ(s.due(62).size(), 1u);
    EXPECT_EQ(s.due(63).size(), 1u);          // same load, not a later one
    EXPECT_EQ(s.due(64).size(), 1u);          // +1 after the previous line
    // After a plain line only a later load of scene 6 counts.
    EXPECT_TRUE(s.due(100).empty());
    // Counted from the load at 60, the last line would have been due at 60.5, yet nothing came at
    // 100. This second load makes it due at 120 + 0.5.
    s.scene_loaded(6, 120);
    EXPECT_EQ(s.due(120.5).size(), 1u);
    EXPECT_TRUE(s.finished());
}

TEST(SimOptions, GoodAndBadCommandLines) {
    struct Case { std::vector<const char*> args; bool ok; const char* err; };
    const Case cases[] = {
        {{"--scene", "4", "--seconds", "30", "--until", "scene:4", "--ads", "skip", "--screenshot", "2.5:a.png"}, true, ""},
        {{"--scene"}, false, "option --scene needs a value"},
        {{"--scene", "-1"}, false, "--scene needs a build index, not '-1'"},
        {{"--fps", "0"}, false, "--fps needs a whole number from 1 to 1000, not '0'"},
        {{"--ads", "sometimes"}, false, "--ads needs complete, skip or decline, not 'sometimes'"},
        {{"--screenshot", "a.png"}, false, "--screenshot needs TIME:FILE, not 'a.png'"},
        {{"--seconds", "nan"}, false, "--seconds needs a positive number, not 'nan'"},
        {{"--frobnicate"}, false, "unknown option '--frobnicate'"},
        // The same with "--opt=value".
        {{"--scene=4", "--seconds=30", "--until=scene:4", "--ads=skip", "--screenshot=2.5:a.png"}, true, ""},
        {{"--scene="}, false, "option --scene needs a value"},
        {{"--scene=-1"}, false, "--scene needs a build index, not '-1'"},
        {{"--fps=0"}, false, "--fps needs a whole number from 1 to 1000, not '0'"},
        {{"--ads=sometimes"}, false, "--ads needs complete, skip or decline, not 'sometimes'"},
        {{"--screenshot=a.png"}, false, "--screenshot needs TIME:FILE, not 'a.png'"},
        {{"--quiet=yes"}, false, "option --quiet takes no value"},
        {{"--frobnicate=1"}, false, "unknown option '--frobnicate'"},
    };
    for (const auto& c : cases) {
        // The parser takes argv as main gets it, so slot 0 holds the program name and the options
        // start at slot 1. The casts only fit the literals to the char** type.
        std::vector<char*> argv{const_cast<char*>("lanebeat-sim")};
        for (auto* a : c.args) argv.push_back(const_cast<char*>(a));
        lb::sim::SimOptions o;
        std::string err;
        EXPECT_EQ(lb::sim::parse_sim_options(int(argv.size()), argv.data(), o, err), c.ok) << err;
        EXPECT_EQ(err, c.err);
        // Both good command lines, spaced and with "=", spell the same options, so one set of
        // expectations serves them.
        if (c.ok) {
            EXPECT_EQ(o.until_event, "scene");
            EXPECT_EQ(o.until_value, "4");
            ASSERT_EQ(o.screenshots.size(), 1u);
            EXPECT_DOUBLE_EQ(o.screenshots[0].first, 2.5);
        }
    }
}

// The README's option block is what --help prints.
TEST(SimOptions, HelpMatchesTheReadme) {
    const std::string help = lb::sim::sim_usage();
    const std::vector<std::string> documented = readme_block(LB_README, "    lanebeat-sim [options]");
    // An empty or misread README block would let the loop below pass without comparing anything.
    ASSERT_GT(documented.size(), 10u);
    size_t at = 0;
    for (const std::string& line : documented) {
        // The newlines on both sides force a whole-line match. Searching on from the last match
        // enforces the order; it starts at the newline before that line, so a line repeated in the
        // README can match the same help line twice.
        at = help.find("\n" + line + "\n", at);
        ASSERT_NE(at, std::string::npos) << "README line not in --help (or out of order): " << line << "\n" << help;
    }
}

TEST(SimTrace, CompactLinesWithKeysInOrder) {
    char* buf = nullptr;
    size_t len = 0;
    std::FILE* f = open_memstream(&buf, &len);
    // The writer asks this callback for time and frame, so fixed values make the output
    // predictable. 3.0172 comes out as 3.017, rounded to three decimals.
    lb::sim::TraceWriter w(f, [] { return std::pair<double, long>(3.0172, 181); });
    w.event("hit", {{"lane", 2}, {"y", -12.5f}});
    w.event("label", {{"object", "Score \"Text\""}, {"text", "SCORE: 40"}});
    w.event("hold_end", {{"lane", 1}, {"completed", true}});
    w.event("quit", {});
    // The stream must be closed before buf and len are read, since open_memstream only brings them
    // up to date on a flush or close.
    std::fclose(f);
    EXPECT_EQ(std::string(buf, len),
              "{\"t\":3.017,\"frame\":181,\"ev\":\"hit\",\"lane\":2,\"y\":-12.5}\n"
              "{\"t\":3.017,\"frame\":181,\"ev\":\"label\",\"object\":\"Score \\\"Text\\\"\",\"text\":\"SCORE: 40\"}\n"
              "{\"t\":3.017,\"frame\":181,\"ev\":\"hold_end\",\"lane\":1,\"completed\":true}\n"
              "{\"t\":3.017,\"frame\":181,\"ev\":\"quit\"}\n");
    // The memory stream allocated this buffer with malloc, and closing the stream leaves it to the
    // caller to free.
    free(buf);
}

}  // namespace
