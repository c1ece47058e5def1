// Which renderer draws the window: GL only where it would run on a GPU.
#include <gtest/gtest.h>

#include <string>

#include "sdl/renderer_choice.h"

using namespace lb::sdl;

namespace {

TEST(RendererChoice, CpuRasterisersAreKnownByTheirGlRendererString) {
    struct Case {
        const char* gl_renderer;
        bool software;
    };
    // Case must not matter, as "LLVMPIPE" counts like "llvmpipe". Matching on "LLVM" alone would
    // be wrong: the Radeon string carries "LLVM 15.0.6" and still has to come out as a GPU. An
    // empty string counts as a GPU too.
    const Case cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Mesa DRI swrast", true},
        {"Software Rasterizer", true},
        {"LLVMPIPE", true},
        {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0)", false},   // LLVM compiles its shaders
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", false},
        {"virgl (llvmpipe under the host)", true},   // the host's CPU does the work
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_software_rasteriser(c.gl_renderer), c.software) << c.gl_renderer;
}

TEST(RendererChoice, AutoPicksTheCpuWhereGlWouldRunOnIt) {
    struct Case {
        const char* name;
        RendererChoice choice;
        DisplayFacts facts;
        bool software;
    };
    // Under Auto the same three false flags give software for "x11", "wayland" and "dummy" but not
    // for "windows", so the driver name decides how the flags are read. An explicit choice beats
    // the facts: Gpu with the first row's facts turns true into false.
    const Case cases[] = {
        {"virtual X server (no DRI)", RendererChoice::Auto, {"x11", false, false, false}, true},
        {"X server with DRI", RendererChoice::Auto, {"x11", true, true, false}, false},
        {"DRI but told to rasterise in software", RendererChoice::Auto, {"x11", true, true, true}, true},
        {"wayland without a GPU device", RendererChoice::Auto, {"wayland", false, false, false}, true},
        {"wayland with a GPU device", RendererChoice::Auto, {"wayland", false, true, false}, false},
        {"dummy driver", RendererChoice::Auto, {"dummy", false, false, false}, true},
        {"another system's driver", RendererChoice::Auto, {"windows", false, false, false}, false},
        {"gpu asked for on a virtual X server", RendererChoice::Gpu, {"x11", false, false, false}, false},
        {"software asked for on a GPU", RendererChoice::Software, {"x11", true, true, false}, true},
    };
    for (const Case& c : cases) {
        // Made anew for each case, so a reason left by an earlier one cannot satisfy the check
        // below; a reason is due whichever way the choice falls.
        std::string why;
        EXPECT_EQ(want_software_renderer(c.choice, c.facts, why), c.software) << c.name;
        EXPECT_FALSE(why.empty()) << c.name;
    }
}

TEST(RendererChoice, NamesReadBack) {
    for (RendererChoice c : {RendererChoice::Auto, RendererChoice::Gpu, RendererChoice::Software}) {
        // For Auto this already equals the expected value, so there only the parser's return value
        // proves anything.
        RendererChoice back = RendererChoice::Auto;
        ASSERT_TRUE(parse_renderer_choice(renderer_choice_name(c), back));
        EXPECT_EQ(back, c);
    }
    // Starts as something other than Auto, so a parser that fell back to Auto on an unknown or
    // empty name would be caught.
    RendererChoice unchanged = RendererChoice::Gpu;
    EXPECT_FALSE(parse_renderer_choice("opengl", unchanged));
    EXPECT_FALSE(parse_renderer_choice("", unchanged));
    EXPECT_EQ(unchanged, RendererChoice::Gpu);
}

}  // namespace
