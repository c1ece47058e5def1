// Which of SDL's renderers draws into the window. A GPU draws best through
// the accelerated renderer; where that renderer is itself a software
// rasteriser (Mesa's llvmpipe, softpipe or swrast on a machine without a
// GPU, or under a virtual X server), SDL's software renderer on the
// window's framebuffer draws the same pixels for a fraction of the memory
// and start-up time, and without loading the GL driver at all.
//
//   RendererChoice c;  parse_renderer_choice("auto", c);
//   if (want_software_renderer(c, display_facts(window))) ...
#pragma once

#include <string>
#include <string_view>

struct SDL_Window;

namespace lb::sdl {

enum class RendererChoice { Auto, Gpu, Software };

// "auto", "gpu" or "software"; false for anything else.
bool parse_renderer_choice(std::string_view text, RendererChoice& out);
const char* renderer_choice_name(RendererChoice c);

// Whether a GL_RENDERER string names a rasteriser that runs on the CPU.
bool is_software_rasteriser(std::string_view gl_renderer);

// What the display tells before any GL driver is loaded.
struct DisplayFacts {
    std::string driver;                 // SDL's video driver: "x11", "wayland", "dummy", ...
    bool direct_rendering = false;      // x11: the server offers DRI3, DRI2 or its vendor's GLX
    bool render_node = false;           // a /dev/dri/renderD* device exists
    bool software_forced = false;       // LIBGL_ALWAYS_SOFTWARE, or GALLIUM_DRIVER naming a CPU rasteriser
};
DisplayFacts display_facts(SDL_Window* window);

// Auto: software where the accelerated renderer could only be a CPU
// rasteriser (or where there is no display to accelerate); why goes to `why`.
bool want_software_renderer(RendererChoice choice, const DisplayFacts& facts, std::string& why);

}  // namespace lb::sdl
