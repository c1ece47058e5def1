/*
 * Settles hardware or software drawing in two steps: evidence is gathered into a DisplayFacts,
 * then a pure decision reads it and also yields a reason for the log. Gathering needs SDL's video
 * started and the window made, but no renderer yet. A verdict for the GPU is provisional: under
 * Auto, create_renderer in the backend opens the accelerated renderer and passes the GL name back
 * through the same name test that the environment check uses here.
 */
#include "sdl/renderer_choice.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace lb::sdl {

namespace {

// A digit may follow the word but a letter may not, so "swrast2" matches "swrast" while "swrastx"
// and "myswrast" do not. Case counts, so callers lower the text first; the word must not be empty,
// as the search advances by its length.
bool contains_word(std::string_view text, std::string_view word) {
    for (size_t at = 0; (at = text.find(word, at)) != std::string_view::npos; at += word.size()) {
        const bool starts = at == 0 || !std::isalnum(static_cast<unsigned char>(text[at - 1]));
        const size_t end = at + word.size();
        const bool ends = end == text.size() || !std::isalpha(static_cast<unsigned char>(text[end]));
        if (starts && ends) return true;
    }
    return false;
}

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool env_forces_software() {
    // Any value but empty or "0" counts as set, even "false".
    if (const char* v = std::getenv("LIBGL_ALWAYS_SOFTWARE"); v && *v && std::string_view(v) != "0") return true;
    if (const char* v = std::getenv("GALLIUM_DRIVER"); v && is_software_rasteriser(v)) return true;
    return false;
}

bool has_render_node() {
    std::error_code ec;
    // With the error code, a missing /dev/dri gives an empty loop instead of an exception.
    for (const auto& e : std::filesystem::directory_iterator("/dev/dri", ec))
        if (e.path().filename().string().rfind("renderD", 0) == 0) return true;
    return false;
}

// The extensions a server has when a client can render on its GPU: Mesa's
// two ways in, and the one a vendor's own GLX driver brings.
bool x11_direct_rendering(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    // SDL reads this version to know the struct's layout, so it must be set before the query.
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    // SDL has libX11 loaded already; asking it for the function keeps us
    // from linking the library ourselves.
    void* lib = SDL_LoadObject("libX11.so.6");
    if (!lib) return false;
    using Query = int (*)(Display*, const char*, int*, int*, int*);
    auto query = reinterpret_cast<Query>(SDL_LoadFunction(lib, "XQueryExtension"));
    bool direct = false;
    int op = 0, event = 0, error = 0;
    for (const char* ext : {"DRI3", "DRI2", "NV-GLX"})
        if (query && query(info.info.x11.display, ext, &op, &event, &error)) direct = true;
    // Only after the last call through the pointer, which came from this handle.
    SDL_UnloadObject(lib);
    return direct;
#else
    (void)window;
    return false;
#endif
}

}  // namespace

// On false, out keeps its earlier value.
bool parse_renderer_choice(std::string_view text, RendererChoice& out) {
    if (text == "auto") out = RendererChoice::Auto;
    else if (text == "gpu") out = RendererChoice::Gpu;
    else if (text == "software") out = RendererChoice::Software;
    else return false;
    return true;
}

const char* renderer_choice_name(RendererChoice c) {
    switch (c) {
        case RendererChoice::Gpu: return "gpu";
        case RendererChoice::Software: return "software";
        default: return "auto";
    }
}

bool is_software_rasteriser(std::string_view gl_renderer) {
    const std::string r = lower(gl_renderer);
    for (std::string_view name : {"llvmpipe", "softpipe", "swrast", "software rasterizer"})
        if (contains_word(r, name)) return true;
    return false;
}

DisplayFacts display_facts(SDL_Window* window) {
    DisplayFacts f;
    // The name is null until video is initialised, and a std::string cannot take null.
    if (const char* d = SDL_GetCurrentVideoDriver()) f.driver = d;
    f.software_forced = env_forces_software();
    if (f.driver == "x11") f.direct_rendering = x11_direct_rendering(window);
    f.render_node = has_render_node();
    return f;
}

bool want_software_renderer(RendererChoice choice, const DisplayFacts& f, std::string& why) {
    if (choice == RendererChoice::Software) {
        why = "asked for";
        return true;
    }
    if (choice == RendererChoice::Gpu) {
        why = "asked for";
        return false;
    }
    // Tested before the driver, since the environment overrules even a real GPU.
    if (f.software_forced) {
        why = "the GL driver is told to rasterise in software";
        return true;
    }
    if (f.driver == "dummy" || f.driver == "offscreen") {
        why = "no display to accelerate";
        return true;
    }
    if (f.driver == "x11" && !f.direct_rendering) {
        why = "the X server offers no direct rendering, so GL would run on the CPU";
        return true;
    }
    if (f.driver == "wayland" && !f.render_node) {
        why = "no GPU device, so GL would run on the CPU";
        return true;
    }
    // Drivers other than those named above land here untested.
    why = "a GPU is there";
    return false;
}

}  // namespace lb::sdl
