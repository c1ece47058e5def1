// The command line of every binary and tool (lanebeat, lanebeat-sim,
// lb-synth): one table of options parses the arguments and prints --help.
//
//   bool verbose = false;
//   std::string out;
//   const cli::Options table = {
//       {"--out", "FILE", "where to write", cli::text(out)},
//       {"--verbose", "", "say more", cli::flag(verbose)},
//       {"--help", "", "this text", cli::flag(help)},
//   };
//   if (!cli::parse(table, argc, argv, 1, error)) ...   // exit status 2
//   std::fputs(("Usage: tool [options]\n" + cli::help(table)).c_str(), stdout);
//
// "--name value" and "--name=value" are the same; a flag takes no value; "-h"
// stands for "--help" where the table has it. Values are never empty. Every
// refusal is one line naming the option.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lb::cli {

// Takes an option's value (empty for a flag); on a bad value returns false
// with `error` naming the option and what it needs.
using Take = std::function<bool(std::string_view value, std::string& error)>;

struct Option {
    std::string_view name;    // "--content"
    std::string_view value;   // "DIR" in the help; empty: a flag
    std::string_view help;    // one line; "\n" continues it under the first
    Take take;
};

using Options = std::vector<Option>;

// Reads argv[first] to argv[argc - 1] through the table.
bool parse(const Options& table, int argc, const char* const* argv, int first, std::string& error);

// The table as help lines, "  --name VALUE   help", the help texts in one column.
std::string help(const Options& table);

// Common ways of taking a value.
Take flag(bool& to);                 // sets true
Take text(std::string& to);          // the value as it stands
// "T:FILE" (a time in seconds, 0 or more, and a file), added to `to`;
// `option` names it in the refusal. For --screenshot, repeatable.
Take time_and_file(std::vector<std::pair<double, std::string>>& to, std::string_view option);

}  // namespace lb::cli
