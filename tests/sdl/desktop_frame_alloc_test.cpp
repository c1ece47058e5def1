// The densest song drawn by the desktop renderer, frame after frame from the
// end of its countdown: our code allocates nothing (operator new, counted by
// the benchmarks' allocator linked into this binary only) and the renderer
// makes nothing (no picture, label or glyph), so the score, miss and combo
// labels that change with every note, and pop as they do, come from cached
// glyphs. What SDL itself allocates meanwhile (its software stretch maps a
// blit again when a scaled copy changes its ratio) is counted through
// SDL_malloc and reported.
#include <gtest/gtest.h>

#include <SDL.h>

#include <atomic>
#include <cstdio>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "alloc_counter.h"
#include "densest_song.h"
#include "chart/clip_controller.h"
#include "engine/engine_impl.h"
#include "headless/app.h"
#include "headless/scripted_services.h"
#include "platform/engine.h"
#include "scenes/autoplay.h"
#include "scenes/build_list.h"
#include "sdl/renderer.h"

namespace {

std::atomic<uint64_t> g_sdl_allocations{0};
SDL_malloc_func g_malloc;
SDL_calloc_func g_calloc;
SDL_realloc_func g_realloc;
SDL_free_func g_free;

void* SDLCALL counting_malloc(size_t n) {
    ++g_sdl_allocations;
    return g_malloc(n);
}
void* SDLCALL counting_calloc(size_t n, size_t size) {
    ++g_sdl_allocations;
    return g_calloc(n, size);
}
void* SDLCALL counting_realloc(void* p, size_t n) {
    ++g_sdl_allocations;
    return g_realloc(p, n);
}
void SDLCALL plain_free(void* p) { g_free(p); }

// Every allocation SDL and its libraries make through SDL_malloc, from now on.
void count_sdl_allocations() {
    SDL_GetOriginalMemoryFunctions(&g_malloc, &g_calloc, &g_realloc, &g_free);
    SDL_SetMemoryFunctions(counting_malloc, counting_calloc, counting_realloc, plain_free);
}

// The song is played twice by one renderer: the first time makes every
// picture the song shows (poses and effects are made when they first
// appear), the second must make nothing at all once its countdown is over.
TEST(DesktopSongFrame, AllocatesNothingAfterTheCountdown) {
    count_sdl_allocations();
    lb::headless::App app;
    lb::headless::ScriptedServices services;
    services.install();
    app.set_build_list(lb::game_build_list());
    const int scene = lb::bench::densest_song_scene();

    // A small window keeps the software drawing quick; the labels and
    // pictures take the same paths at any size.
    constexpr int kW = 270, kH = 480;
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_RGB888);
    ASSERT_NE(surface, nullptr) << SDL_GetError();
    SDL_Renderer* sdl = SDL_CreateSoftwareRenderer(surface);
    ASSERT_NE(sdl, nullptr) << SDL_GetError();
    {
        lb::sdl::Renderer renderer(sdl, {}, SDL_PIXELFORMAT_RGB888);
        renderer.set_nearest_scaling(true);   // as the desktop backend sets it for this renderer
        renderer.set_smooth_target(surface);
        const lb::sdl::Letterbox box = lb::sdl::fit_canvas(kW, kH);
        for (const bool counted : {false, true}) {
            SCOPED_TRACE(counted ? "second play" : "first play");
            lb::AutoplayBot bot;
            const std::function<void(lb::Key, bool)> press = [&app](lb::Key k, bool down) {
                down ? app.key_down(k) : app.key_up(k);
            };
            auto frame = [&] {
                bot.step(press);
                app.frame();
                renderer.draw_frame(lb::current()->draw_list(), box);
                SDL_RenderPresent(sdl);
            };
            auto music_playing = [] {
                auto* clock = lb::find_object_of_type<Clip_Controller>();
                return clock && clock->source && clock->source->is_playing();
            };
            app.load(scene);
            for (int i = 0; i < 60 * 20 && !(lb::active_scene_index() == scene && music_playing()); ++i) frame();
            ASSERT_TRUE(music_playing()) << "the countdown never ended";
            frame();   // the music's first frame starts what the song starts once

            const long renders_before = renderer.text_renders(), glyphs_before = renderer.glyph_renders();
            const int pictures_before = renderer.pictures_loaded();
            std::vector<std::string> allocating;   // "frame: allocations", the first few
            uint64_t sdl_allocations = 0;
            long frames = 0;
            for (; frames < 60 * 25 && lb::active_scene_index() == scene; ++frames) {
                const uint64_t sdl_before = g_sdl_allocations.load();
                const lb::bench::AllocationScope ours;
                frame();
                sdl_allocations += g_sdl_allocations.load() - sdl_before;
                if (ours.count() && allocating.size() < 8)
                    allocating.push_back(std::to_string(frames) + ": " + std::to_string(ours.count()));
            }
            ASSERT_EQ(frames, 60 * 25) << "the song ended early";
            if (!counted) continue;
            std::string list;
            for (const std::string& a : allocating) list += " [" + a + "]";
            EXPECT_TRUE(allocating.empty()) << "frames that allocated:" << list;
            EXPECT_EQ(renderer.text_renders(), renders_before) << "a label was rendered again";
            EXPECT_EQ(renderer.glyph_renders(), glyphs_before) << "a glyph was made";
            EXPECT_EQ(renderer.pictures_loaded(), pictures_before) << "a picture was made";
            RecordProperty("sdl_allocations", std::to_string(sdl_allocations));
            std::printf("SDL's own allocations in %ld frames: %llu\n", frames, (unsigned long long)sdl_allocations);
        }
    }
    SDL_DestroyRenderer(sdl);
    SDL_FreeSurface(surface);
}

}  // namespace
