/*
 * Draws a frame's draw list to a 540 by 960 PNG. With LB_RENDER_MODULE defined the renderer is a
 * shared library, loaded at the first screenshot, so a run that takes none does without it;
 * otherwise it is linked in and called directly.
 */
#include "app/sim_screenshot.h"

#ifdef LB_RENDER_MODULE
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <vector>
#else
#include "sdl/renderer.h"
#endif

namespace lb::sim {

#ifdef LB_RENDER_MODULE

namespace {

using RenderPng = bool (*)(const DrawList&, int, int, const std::string&, std::string&);

// Beside the runner (the build tree), else where it is installed.
std::vector<std::filesystem::path> module_places() {
    char self[PATH_MAX];
    // readlink adds no terminating zero, so the path is built from the length `n`.
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return {};
    const std::filesystem::path dir = std::filesystem::path(std::string(self, size_t(n))).parent_path();
    return {dir / LB_RENDER_MODULE, (dir / LB_RENDER_MODULE_INSTALLED).lexically_normal()};
}

RenderPng load_renderer(std::string& error) {
    static RenderPng render = nullptr;
    static std::string why;
    // The first outcome is kept for the whole run: a failure is not tried again but repeats its
    // message.
    if (render || !why.empty()) {
        error = why;
        return render;
    }
    // The first place that exists decides; if its file fails to load, the next place is not tried.
    for (const std::filesystem::path& place : module_places()) {
        if (!std::filesystem::exists(place)) continue;
        // Kept loaded to the end of the run: what it drew with stays cached in it.
        if (void* m = ::dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL)) {
            // The cast checks nothing: the exported function must match RenderPng exactly.
            if ((render = reinterpret_cast<RenderPng>(::dlsym(m, "lb_render_png")))) return render;
            why = place.string() + " is not the runner's renderer";
        } else {
            why = std::string("the renderer cannot be loaded: ") + ::dlerror();
        }
        error = why;
        return nullptr;
    }
    why = "the renderer " LB_RENDER_MODULE " is neither beside the runner nor in its installed place";
    error = why;
    return nullptr;
}

}  // namespace

bool screenshot(const DrawList& list, const std::string& file, std::string& error) {
    const RenderPng render = load_renderer(error);
    return render && render(list, 540, 960, file, error);
}

#else

bool screenshot(const DrawList& list, const std::string& file, std::string& error) {
    return render_png(list, 540, 960, file, error);
}

#endif

}  // namespace lb::sim
