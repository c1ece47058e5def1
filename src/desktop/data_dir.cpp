/*
 * Works out the save folder's path from the environment and creates nothing on disk.
 */
#include "desktop/data_dir.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace lb {

std::filesystem::path data_dir_from(const char* xdg_data_home, const char* home) {
    if (xdg_data_home && *xdg_data_home) {
        std::filesystem::path xdg(xdg_data_home);
        if (xdg.is_absolute()) return xdg / "lanebeat";
    }
    if (home && *home) return std::filesystem::path(home) / ".local" / "share" / "lanebeat";
    return {};
}

std::filesystem::path default_data_dir() {
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
        // Services and some sandboxes start us without HOME.
        if (const passwd* pw = getpwuid(getuid())) home = pw->pw_dir;
    }
    // `home` may point into storage that getpwuid reuses; building the path here copies it before
    // another lookup can overwrite it.
    return data_dir_from(std::getenv("XDG_DATA_HOME"), home);
}

}  // namespace lb
