// Where an installed or a freshly built game finds its content.
//
//   prefix/bin/lanebeat            the binaries
//   prefix/share/lanebeat/         the built content (cmake --install)
//
// The order: LB_CONTENT_DIR when set, then the content installed beside the
// binary, then the build tree's content folder. A binary that was installed
// runs after its build folder is gone; one run from the build tree uses the
// content it was built with.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace lb::wiring {

// The folder of the running binary; empty when it cannot be found.
std::filesystem::path executable_dir(const char* argv0);

// The rule above from given values (env empty = unset). The installed folder
// counts only when it exists.
std::filesystem::path pick_content_dir(std::string_view env, const std::filesystem::path& exe_dir,
                                       const std::filesystem::path& build_tree);

// The rule with this process's values.
std::filesystem::path default_content_dir(const char* argv0);

// What is wrong with a content folder about to be used, in words that name
// it ("" = nothing): it is no folder, or it holds no built content.
std::string content_dir_problem(const std::filesystem::path& dir);

}  // namespace lb::wiring
