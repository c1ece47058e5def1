// The command-line table every binary and tool parses with: both value
// forms alike, flags, refusals that name the option, and the help layout.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/command_line.h"

namespace {

// Runs small argument lists through lb::cli::parse and compares what lands in a plain struct with
// what a table of cases expects. table() binds every option to a field of one Parsed, so a parse
// writes into that struct, which must outlive the options built from it. Two further tests use the
// same table for the start index and the help layout.
struct Parsed {
    std::string out;
    bool verbose = false, help = false;
    std::vector<std::string> tags;   // a repeatable option
};

lb::cli::Options table(Parsed& p) {
    return {
        {"--out", "FILE", "where to write", lb::cli::text(p.out)},
        {"--tag", "T", "a tag (repeatable)",
         [&p](std::string_view v, std::string& error) {
             // The handler writes the whole message, option name included, because parse() is
             // expected to pass it on unchanged.
             if (v == "bad") {
                 error = "--tag cannot be 'bad'";
                 return false;
             }
             p.tags.emplace_back(v);
             return true;
         }},
        {"--verbose", "", "say more\nand more", lb::cli::flag(p.verbose)},
        {"--help", "", "this text", lb::cli::flag(p.help)},
    };
}

struct Case {
    // Becomes part of the test's name, so it must be unique and made of letters and digits.
    const char* name;
    std::vector<const char*> args;
    const char* error;   // "" when the line is good
    const char* out;
    std::vector<std::string> tags;
    bool verbose;
};

class CommandLine : public ::testing::TestWithParam<Case> {};

TEST_P(CommandLine, ParsesOrNamesTheMistake) {
    const Case& c = GetParam();
    std::vector<const char*> argv{"tool"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    Parsed p;
    std::string error;
    const bool ok = lb::cli::parse(table(p), int(argv.size()), argv.data(), 1, error);
    EXPECT_EQ(error, c.error);
    // An empty expected error doubles as the success flag: parse() must return true exactly when
    // no message is expected.
    EXPECT_EQ(ok, std::string(c.error).empty());
    // The other fields are compared only after a good line, so their entries in a failing case
    // have no effect.
    if (!ok) return;
    EXPECT_EQ(p.out, c.out);
    EXPECT_EQ(p.tags, c.tags);
    EXPECT_EQ(p.verbose, c.verbose);
}

INSTANTIATE_TEST_SUITE_P(
    Cli, CommandLine,
    ::testing::Values(
        Case{"SpaceForm", {"--out", "a.txt", "--verbose"}, "", "a.txt", {}, true},
        Case{"EqualsForm", {"--out=a.txt"}, "", "a.txt", {}, false},
        Case{"EqualsKeepsLaterEquals", {"--out=a=b"}, "", "a=b", {}, false},
        Case{"ValueMayStartWithADash", {"--out", "-", "--tag", "-5"}, "", "-", {"-5"}, false},
        Case{"RepeatedOptionInBothForms", {"--tag", "x", "--tag=y"}, "", "", {"x", "y"}, false},
        Case{"LastValueWins", {"--out", "a", "--out=b"}, "", "b", {}, false},
        Case{"ShortHelp", {"-h"}, "", "", {}, false},
        Case{"MissingValueAtTheEnd", {"--out"}, "option --out needs a value", "", {}, false},
        Case{"EmptyValueAfterEquals", {"--out="}, "option --out needs a value", "", {}, false},
        Case{"EmptyValueAfterASpace", {"--out", ""}, "option --out needs a value", "", {}, false},
        Case{"FlagWithAValue", {"--verbose=yes"}, "option --verbose takes no value", "", {}, false},
        Case{"BadValueInEitherForm", {"--tag=bad"}, "--tag cannot be 'bad'", "", {}, false},
        Case{"UnknownOption", {"--frobnicate=3"}, "unknown option '--frobnicate'", "", {}, false},
        Case{"UnknownShortOption", {"-x"}, "unknown option '-x'", "", {}, false},
        Case{"Positional", {"song.json"}, "unexpected argument 'song.json' (options start with --)", "", {}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CommandLine, StartsAtTheGivenArgument) {
    Parsed p;
    std::string error;
    // Starting at index 2 skips "song", which would otherwise be refused as a positional argument.
    const char* argv[] = {"lb-synth", "song", "--out", "d"};
    ASSERT_TRUE(lb::cli::parse(table(p), 4, argv, 2, error)) << error;
    EXPECT_EQ(p.out, "d");
}

TEST(CommandLine, HelpPutsEveryTextInOneColumn) {
    Parsed p;
    // The widest left part, "--out FILE", sets the column: 2 of indent, 10 characters and 2 of gap
    // put every text at 14, and the second line of --verbose is indented to match.
    EXPECT_EQ(lb::cli::help(table(p)),
              "  --out FILE  where to write\n"
              "  --tag T     a tag (repeatable)\n"
              "  --verbose   say more\n"
              "              and more\n"
              "  --help      this text\n");
}

}  // namespace
