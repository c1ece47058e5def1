// SDL's preference path, which SDL targets without the desktop's rule save
// in, is on Linux the very folder the desktop's XDG rule gives: a save made
// by either is found by the other.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "desktop/data_dir.h"
#include "sdl/sdl_services.h"

namespace fs = std::filesystem;

namespace {

TEST(PreferencePath, IsTheDesktopsXdgFolderAndExists) {
    const fs::path xdg = fs::temp_directory_path() / ("lb_pref_" + std::to_string(::getpid()));
    fs::remove_all(xdg);
    fs::create_directories(xdg);
    const char* old = std::getenv("XDG_DATA_HOME");
    const std::string saved = old ? old : "";
    ::setenv("XDG_DATA_HOME", xdg.c_str(), 1);

    std::string error;
    const fs::path dir = lb::sdl::preference_path(error);
    EXPECT_EQ(dir, lb::data_dir_from(xdg.c_str(), "/home/nobody")) << error;
    EXPECT_TRUE(fs::is_directory(dir));

    if (old) ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else ::unsetenv("XDG_DATA_HOME");
    fs::remove_all(xdg);
}

}  // namespace
