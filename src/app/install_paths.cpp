#include "app/install_paths.h"

#include <cstdlib>
#include <string>
#include <system_error>

namespace lb::wiring {

namespace fs = std::filesystem;

fs::path executable_dir(const char* argv0) {
    std::error_code ec;
    // Linux names the binary itself, whatever the working folder or the name it was started by.
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec || self.empty()) {
        const std::string a = argv0 ? argv0 : "";
        if (a.find('/') == std::string::npos) return {};   // found on PATH: no folder to go by
        self = fs::absolute(a, ec);
        if (ec) return {};
    }
    return self.parent_path();
}

fs::path pick_content_dir(std::string_view env, const fs::path& exe_dir, const fs::path& build_tree) {
    if (!env.empty()) return fs::path(env);
    if (!exe_dir.empty()) {
        const fs::path installed = (exe_dir / LB_INSTALLED_CONTENT).lexically_normal();
        std::error_code ec;
        if (fs::is_directory(installed, ec)) return installed;
    }
    return build_tree;
}

fs::path default_content_dir(const char* argv0) {
    const char* env = std::getenv("LB_CONTENT_DIR");
    return pick_content_dir(env ? env : "", executable_dir(argv0), LB_BUILD_TREE_CONTENT);
}

std::string content_dir_problem(const fs::path& dir) {
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return "there is no folder " + dir.string();
    // Every build of the content writes the level list.
    if (!fs::is_regular_file(dir / "levels.json", ec))
        return "the content folder " + dir.string() + " holds no built content (no levels.json)";
    return "";
}

}  // namespace lb::wiring
