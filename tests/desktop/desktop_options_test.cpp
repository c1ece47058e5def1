// The desktop game's command line: what it accepts, and that every mistake
// is refused with a message naming the option.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desktop/desktop_options.h"
#include "readme_block.h"

using lb::desktop::AdsMode;
using lb::desktop::DesktopOptions;
using lb::desktop::parse_desktop_options;

namespace {

// Puts a program name in front of the arguments, because the parser takes an argc and argv pair in
// which element 0 is the program itself: {"--scene", "7"} arrives as argc 3. The vector is taken
// by value, so the insert leaves the caller's table untouched. Unlike main's argv it has no null
// after the last element, so the parser must stop at argc.
bool parse(std::vector<const char*> args, DesktopOptions& o, std::string& error) {
    args.insert(args.begin(), "lanebeat");
    return parse_desktop_options(int(args.size()), args.data(), o, error);
}

TEST(DesktopOptions, DefaultsWithNoArguments) {
    DesktopOptions o;
    std::string error;
    ASSERT_TRUE(parse({}, o, error)) << error;
    EXPECT_EQ(o.width, 540);
    EXPECT_EQ(o.height, 960);
    EXPECT_EQ(o.scene, 0);
    EXPECT_EQ(o.ads, AdsMode::Decline) << "a player's game shows no test ads";
    EXPECT_FALSE(o.fullscreen);
    EXPECT_EQ(o.renderer, lb::sdl::RendererChoice::Auto);
    EXPECT_FALSE(o.autoplay);
    EXPECT_FALSE(o.mute);
    EXPECT_TRUE(o.data_dir.empty());
    EXPECT_DOUBLE_EQ(o.audio_offset_ms, 0);
}

TEST(DesktopOptions, GoodCommandLines) {
    DesktopOptions o;
    std::string error;
    // Each value is its own argument here, so "/tmp/x y" keeps its space, and "-35.5" has to be
    // read as the offset's value although it starts with a dash like an option.
    ASSERT_TRUE(parse({"--data-dir", "/tmp/x y", "--scene", "7", "--windowed", "720x1280", "--ads", "decline",
                       "--audio-offset", "-35.5", "--autoplay", "--mute", "--content", "c", "--renderer", "software"},
                      o, error))
        << error;
    EXPECT_EQ(o.data_dir, "/tmp/x y");
    EXPECT_EQ(o.scene, 7);
    EXPECT_EQ(o.width, 720);
    EXPECT_EQ(o.height, 1280);
    EXPECT_EQ(o.ads, AdsMode::Decline);
    EXPECT_DOUBLE_EQ(o.audio_offset_ms, -35.5);
    EXPECT_TRUE(o.autoplay);
    EXPECT_TRUE(o.mute);
    EXPECT_EQ(o.content, "c");
    EXPECT_EQ(o.renderer, lb::sdl::RendererChoice::Software);
}

TEST(DesktopOptions, ScreenshotsAreRepeatable) {
    DesktopOptions o;
    std::string error;
    // A screenshot value is a time, a colon and a path. Both spellings add to the same list in
    // command-line order, and time 0 is allowed, while the table of bad cases has -1 refused.
    ASSERT_TRUE(parse({"--screenshot", "12.5:a.png", "--screenshot=0:b/c.png"}, o, error)) << error;
    ASSERT_EQ(o.screenshots.size(), 2u);
    EXPECT_DOUBLE_EQ(o.screenshots[0].first, 12.5);
    EXPECT_EQ(o.screenshots[0].second, "a.png");
    EXPECT_DOUBLE_EQ(o.screenshots[1].first, 0);
    EXPECT_EQ(o.screenshots[1].second, "b/c.png");
}

TEST(DesktopOptions, ValuesAfterAnEqualsSign) {
    std::string error;
    DesktopOptions eq2;
    // Also fixes two leniencies: a capital X separates width from height, and an offset may carry
    // a plus sign. Asking for help is a successful parse that sets a flag, and the options before
    // it keep their values.
    ASSERT_TRUE(parse({"--scene=3", "--windowed=400X700", "--ads=test", "--audio-offset=+20", "--help"}, eq2, error))
        << error;
    EXPECT_EQ(eq2.scene, 3);
    EXPECT_EQ(eq2.width, 400);
    EXPECT_EQ(eq2.height, 700);
    EXPECT_DOUBLE_EQ(eq2.audio_offset_ms, 20);
    EXPECT_TRUE(eq2.help);
    // Test differs from the default, Decline, so this shows that the option really changes the
    // mode.
    EXPECT_EQ(eq2.ads, AdsMode::Test);
}

// The README's option block is what --help prints, line for line.
TEST(DesktopOptions, HelpMatchesTheReadme) {
    const std::vector<std::string> documented = readme_block(LB_README, "    lanebeat [options]");
    std::string expect = "Usage: lanebeat [options]\n";
    for (const std::string& line : documented) expect += line + "\n";
    const std::string help = lb::desktop::desktop_usage();
    // Only the start of the help text is compared, so it may go on after the documented block.
    // Help that is shorter than the block still fails, because substr then returns less than
    // expect.
    EXPECT_EQ(help.substr(0, expect.size()), expect);
}

// One refused command line, and the text its error message has to contain.
struct BadCase {
    std::vector<const char*> args;
    const char* must_mention;
};

TEST(DesktopOptions, BadCommandLinesNameTheOption) {
    // Besides missing values and unknown words, the table holds numbers with trailing junk, sizes
    // that are too small or too large, and a flag given a value. "nan" needs its own row because
    // it compares false with every bound, so a test for "below or above the range" would let it
    // through. In the last row each option is fine alone; the pair is refused, naming
    // --fullscreen.
    const std::vector<BadCase> cases = {
        {{"--scene"}, "--scene"},
        {{"--scene", "-1"}, "--scene"},
        {{"--scene", "two"}, "--scene"},
        {{"--scene", "3x"}, "--scene"},
        {{"--windowed", "540"}, "--windowed"},
        {{"--windowed", "540x"}, "--windowed"},
        {{"--windowed", "0x960"}, "--windowed"},
        {{"--windowed", "50x50"}, "--windowed"},
        {{"--windowed", "540x960x2"}, "--windowed"},
        {{"--windowed", "99999x960"}, "--windowed"},
        {{"--ads", "maybe"}, "--ads"},
        {{"--ads"}, "--ads"},
        {{"--audio-offset", "fast"}, "--audio-offset"},
        {{"--audio-offset", "5000"}, "--audio-offset"},
        {{"--audio-offset", "nan"}, "--audio-offset"},
        {{"--data-dir"}, "--data-dir"},
        {{"--data-dir="}, "--data-dir"},
        {{"--content"}, "--content"},
        {{"--mute=yes"}, "--mute"},
        {{"--renderer", "opengl"}, "--renderer"},
        {{"--renderer"}, "--renderer"},
        {{"--frobnicate"}, "--frobnicate"},
        {{"--screenshot", "shot.png"}, "--screenshot"},
        {{"--screenshot", "-1:shot.png"}, "--screenshot"},
        {{"--screenshot", "3:"}, "--screenshot"},
        {{"-x"}, "-x"},
        {{"song.json"}, "song.json"},
        {{"--windowed", "540x960", "--fullscreen"}, "--fullscreen"},
    };
    // Options and error are new for each case, so a message left by one row cannot satisfy the
    // next.
    for (const BadCase& c : cases) {
        DesktopOptions o;
        std::string error;
        std::string line;
        for (const char* a : c.args) line += std::string(a) + " ";
        EXPECT_FALSE(parse(c.args, o, error)) << line;
        EXPECT_NE(error.find(c.must_mention), std::string::npos) << line << "-> " << error;
    }
}

}  // namespace
