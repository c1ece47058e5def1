// What must come out the same from every standard library the game is built
// with: the engine's random numbers for a seed, and numbers read from text.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "headless/app.h"
#include "platform/parse_number.h"
#include "platform/random.h"

namespace {

TEST(Portable, RandomNumbersForASeedArePinned) {
    lb::headless::Options o;
    o.seed = 1;
    lb::headless::App app(o);
    std::vector<int> lanes, wide;
    // Both lists draw from one generator, so the order and number of draws matter: one extra draw
    // before or between them would shift the numbers after it. The upper bound is excluded, so a
    // range of 0 to 3 gives 0, 1 or 2.
    for (int i = 0; i < 8; ++i) lanes.push_back(lb::random_range(0, 3));
    for (int i = 0; i < 4; ++i) wide.push_back(lb::random_range(-1000, 1000000));
    // Written down once from this mapping of mt19937's standard outputs; a
    // library's own distribution would give other numbers.
    EXPECT_EQ(lanes, (std::vector<int>{1, 2, 2, 2, 0, 0, 0, 2}));
    EXPECT_EQ(wide, (std::vector<int>{145902, 235325, 91430, 395977}));
    const float v = lb::random_value();
    EXPECT_GE(v, 0.0f);
    EXPECT_LT(v, 1.0f);
}

TEST(Portable, RandomRangeStaysInsideExtremeAndEmptyRanges) {
    lb::headless::App app;
    struct Case { int lo, hi; };
    // The first range is 4294967295 wide, which does not fit an int, so a signed subtraction of
    // its ends would overflow. The second and the last hold a single value, their lower bound.
    for (const Case c : {Case{INT_MIN, INT_MAX}, Case{INT_MAX - 1, INT_MAX}, Case{-3, -1}, Case{0, 1}}) {
        for (int i = 0; i < 200; ++i) {
            const int r = lb::random_range(c.lo, c.hi);
            ASSERT_GE(r, c.lo);
            ASSERT_LT(r, c.hi);
        }
    }
    // An empty or reversed range yields its lower bound.
    EXPECT_EQ(lb::random_range(5, 5), 5);
    EXPECT_EQ(lb::random_range(5, 2), 5);
}

TEST(Portable, NumbersFromTextAcceptTheirWholeGrammarOnly) {
    struct Case { const char* text; bool ok; double want; };
    const Case doubles[] = {
        {"0", true, 0},        {"-2.5", true, -2.5},   {".5", true, 0.5},     {"5.", true, 5},
        {"1e3", true, 1000},   {"1.5E-2", true, 0.015}, {"2e+1", true, 20},   {"0.1", true, 0.1},
        {"", false, 0},        {"-", false, 0},        {".", false, 0},       {"+1", false, 0},
        {" 1", false, 0},      {"1 ", false, 0},       {"1e", false, 0},      {"1e+", false, 0},
        {"0x10", false, 0},    {"inf", false, 0},      {"nan", false, 0},     {"1,5", false, 0},
        {"1e999", false, 0},   {"--1", false, 0},      {"1.2.3", false, 0},
    };
    for (const Case& c : doubles) {
        // No row expects -7, so a value written by a failed parse would be noticed.
        double v = -7;
        EXPECT_EQ(lb::parse_number(c.text, v), c.ok) << '"' << c.text << '"';
        // The comparison is exact: the parser must arrive at the same double as the compiler does
        // for the literal.
        if (c.ok) EXPECT_EQ(v, c.want) << c.text;
        else EXPECT_EQ(v, -7) << "left as it was: " << c.text;
    }
    float f = 0;
    EXPECT_TRUE(lb::parse_number("0.1", f));
    EXPECT_EQ(f, 0.1f);   // rounded once, straight to float
    // 1e39 would fit a double but exceeds the largest float, about 3.4e38, so the limit is that of
    // the target type.
    EXPECT_FALSE(lb::parse_number("1e39", f));
    // A hundred digits are still in range for a double, so length alone is no reason to refuse.
    const std::string longest(100, '1');
    double big = 0;
    EXPECT_TRUE(lb::parse_number(longest, big));
    EXPECT_DOUBLE_EQ(big, 1.1111111111111111e99);

    int i = 3;
    EXPECT_TRUE(lb::parse_number("-42", i));
    EXPECT_EQ(i, -42);
    // 2147483648 is one more than the largest 32-bit int, and "4.0" is refused for an int although
    // a double would take it.
    for (const char* bad : {"", "4.0", "+4", "2147483648", "12a", " 1"}) EXPECT_FALSE(lb::parse_number(bad, i)) << bad;
}

}  // namespace
