// The desktop's software renderer draws what a GPU's renderer draws: the same
// frames (the densest song from its countdown, the start screen) drawn
// through the renderer as the desktop sets it up for SDL's software renderer
// and through one that leaves every scaled copy to SDL's linear stretch (as
// a GPU filters) agree: 99 % of pixels within 6 levels, where the art tests
// ask 97 %.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "densest_song.h"
#include "engine/engine_impl.h"
#include "headless/app.h"
#include "headless/scripted_services.h"
#include "platform/engine.h"
#include "scenes/autoplay.h"
#include "scenes/build_list.h"
#include "sdl/renderer.h"

namespace {

struct Surface {
    SDL_Surface* surface;
    SDL_Renderer* sdl;
    Surface(int w, int h)
        : surface(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGB888)),
          sdl(SDL_CreateSoftwareRenderer(surface)) {}
    ~Surface() {
        SDL_DestroyRenderer(sdl);
        SDL_FreeSurface(surface);
    }
};

// Share of pixels within `tol` levels in every channel.
double agreement(const SDL_Surface* a, const SDL_Surface* b, int tol) {
    long same = 0;
    for (int y = 0; y < a->h; ++y)
        for (int x = 0; x < a->w; ++x) {
            uint32_t p, q;
            std::memcpy(&p, static_cast<const uint8_t*>(a->pixels) + y * a->pitch + x * 4, 4);
            std::memcpy(&q, static_cast<const uint8_t*>(b->pixels) + y * b->pitch + x * 4, 4);
            bool near = true;
            for (int shift = 0; shift < 24; shift += 8)
                near = near && std::abs(int((p >> shift) & 0xFF) - int((q >> shift) & 0xFF)) <= tol;
            same += near;
        }
    return double(same) / double(long(a->w) * a->h);
}

struct Screen {
    const char* name;
    std::function<int()> scene;
    double seconds;   // into the scene
};

class DesktopScreens : public ::testing::TestWithParam<Screen> {};

TEST_P(DesktopScreens, SoftwareDrawsWhatAGpuDraws) {
    const Screen& screen = GetParam();
    lb::headless::App app;
    lb::headless::ScriptedServices services;
    services.install();
    app.set_build_list(lb::game_build_list());
    constexpr int kW = 540, kH = 960;
    Surface desktop(kW, kH), gpu(kW, kH);
    ASSERT_NE(desktop.sdl, nullptr) << SDL_GetError();
    {
        lb::sdl::Renderer ours(desktop.sdl, {}, SDL_PIXELFORMAT_RGB888), linear(gpu.sdl, {}, SDL_PIXELFORMAT_RGB888);
        ours.set_nearest_scaling(true);   // as the desktop backend sets up SDL's software renderer
        ours.set_smooth_target(desktop.surface);
        const lb::sdl::Letterbox box = lb::sdl::fit_canvas(kW, kH);
        lb::AutoplayBot bot;
        const std::function<void(lb::Key, bool)> press = [&app](lb::Key k, bool down) {
            down ? app.key_down(k) : app.key_up(k);
        };
        app.load(screen.scene());
        for (int i = 0; i < int(screen.seconds * 60); ++i) {
            bot.step(press);
            app.frame();
            for (auto* r : {&ours, &linear}) r->draw_frame(lb::current()->draw_list(), box);
        }
        SDL_RenderFlush(desktop.sdl);
        SDL_RenderFlush(gpu.sdl);
        const double within6 = agreement(desktop.surface, gpu.surface, 6);
        RecordProperty("within_6", std::to_string(within6));
        std::printf("%s: %.2f %% of pixels within 6 levels\n", screen.name, within6 * 100);
        // A GPU's filter and ours differ in rounding only; nearest sampling
        // (what SDL's software renderer does without allocating) is 97.5 %.
        EXPECT_GE(within6, 0.99);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Screens, DesktopScreens,
    ::testing::Values(Screen{"DensestSongCountdown", [] { return lb::bench::densest_song_scene(); }, 1.0},
                      Screen{"DensestSongPlaying", [] { return lb::bench::densest_song_scene(); }, 6.0},
                      Screen{"StartScreen", [] { return 1; }, 1.0}),
    [](const ::testing::TestParamInfo<Screen>& info) { return std::string(info.param.name); });

}  // namespace
