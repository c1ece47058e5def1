// Where the desktop game keeps its saved progress.
#pragma once
#include <filesystem>

namespace lb {

// $XDG_DATA_HOME/lanebeat, else ~/.local/share/lanebeat; empty if neither
// variable nor the password database gives a home.
std::filesystem::path default_data_dir();

// The same rule from given values (null or empty = unset). A relative
// XDG_DATA_HOME is ignored, as the XDG rules ask.
std::filesystem::path data_dir_from(const char* xdg_data_home, const char* home);

}  // namespace lb
