// A real song of the game, start to end delay, with the autoplay bot on the
// player's lanes:
//   BM_SongFrame         logic cost of engine frame() (headless, nothing drawn),
//                        median / 99th percentile / worst, heap allocations
//   BM_SongFrameRender   the desktop renderer drawing 30 s of that song into
//                        a 540 x 960 offscreen surface (software renderer)
//   BM_AsyncLoadLargest  the largest song scene loaded with load_scene_async on
//                        a backend that decodes on a worker thread, as the
//                        desktop game does
// Times come from the manual per-frame clock; the Time column is the mean.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "alloc_counter.h"
#include "densest_song.h"
#include "chart/clip_controller.h"
#include "sdl/letterbox.h"
#include "sdl/renderer.h"
#include "engine/backend.h"
#include "engine/content_files.h"
#include "engine/engine_impl.h"
#include "headless/app.h"
#include "headless/scripted_services.h"
#include "platform/engine.h"
#include "scenes/autoplay.h"
#include "scenes/build_list.h"
#include "scenes/catalog.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

using lb::bench::densest_song_scene;

// The song scene with the most audio to decode: a story level chains songs.
int largest_song_scene(const std::vector<lb::SceneDef>& list, double& megabytes) {
    int best = -1;
    uintmax_t best_bytes = 0;
    for (size_t i = 6; i < list.size(); ++i) {
        uintmax_t bytes = 0;
        for (const auto& a : list[i].assets) {
            std::error_code ec;
            const auto n = std::filesystem::file_size(lb::content_path(a), ec);
            if (!ec) bytes += n;
        }
        if (bytes > best_bytes) best = int(i), best_bytes = bytes;
    }
    megabytes = double(best_bytes) / 1e6;
    return best;
}

struct Percentiles {
    double median = 0, p99 = 0, worst = 0;
};
Percentiles percentiles(std::vector<double> v) {
    if (v.empty()) return {};
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v[size_t(0.99 * double(v.size() - 1))], v.back()};
}

// A song scene on the headless backend with the phone services stood in and
// the bot pressing the player's notes.
struct SongRun {
    lb::headless::App app;
    lb::headless::ScriptedServices services;
    lb::AutoplayBot bot;
    std::function<void(lb::Key, bool)> press;
    int scene = -1;

    explicit SongRun(int build_index) : scene(build_index) {
        services.install();
        app.set_build_list(lb::game_build_list());
        press = [this](lb::Key k, bool down) { down ? app.key_down(k) : app.key_up(k); };
        app.load(scene);
    }
    bool in_song() const { return lb::active_scene_index() == scene; }
    void before_frame() { bot.step(press); }
};

// One iteration is one frame; 6600 frames (110 s) stay inside the densest
// song, which hands over to the win screen at frame 6669.
constexpr int kSongFrames = 6600;

void BM_SongFrame(benchmark::State& state) {
    SongRun run(densest_song_scene());
    std::vector<double> cost;
    cost.reserve(kSongFrames);
    uint64_t allocations = 0, allocating_frames = 0, worst_allocs = 0;
    std::vector<std::pair<long, uint64_t>> allocating;   // (frame, allocations), the first few
    allocating.reserve(16);
    const bool stacks = std::getenv("LB_ALLOC_STACKS") != nullptr;
    for (auto _ : state) {
        run.before_frame();
        const bool counting = run.app.frame_count() > 3;   // past the first frames' starts
        if (stacks && counting) lb::bench::print_allocation_stacks(true);
        const lb::bench::AllocationScope scope;
        const auto t0 = Clock::now();
        run.app.frame();
        const double dt = seconds_since(t0);
        const uint64_t n = scope.count();
        lb::bench::print_allocation_stacks(false);
        state.SetIterationTime(dt);
        cost.push_back(dt);
        allocations += n;
        if (n) {
            ++allocating_frames;
            worst_allocs = std::max(worst_allocs, n);
            if (allocating.size() < 16) allocating.emplace_back(run.app.frame_count(), n);
        }
    }
    if (!run.in_song()) state.SkipWithError("the song ended before the last measured frame");
    const Percentiles p = percentiles(cost);
    state.counters["median_us"] = p.median * 1e6;
    state.counters["p99_us"] = p.p99 * 1e6;
    state.counters["worst_us"] = p.worst * 1e6;
    state.counters["allocs_per_frame"] = double(allocations) / double(cost.size());
    state.counters["frames_allocating"] = double(allocating_frames);
    state.counters["worst_frame_allocs"] = double(worst_allocs);
    std::fprintf(stderr, "song frames that allocated (frame:allocations):");
    for (const auto& [frame, count] : allocating) std::fprintf(stderr, " %ld:%llu", frame, (unsigned long long)count);
    std::fprintf(stderr, "\n");
    state.counters["scene"] = run.scene;
    state.SetLabel(lb::active_scene_name());
}
BENCHMARK(BM_SongFrame)->Iterations(kSongFrames)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The whole song as a player has it: allocations from the end of the
// countdown (the music starts) to the last frame before the result screen.
void BM_SongToResult(benchmark::State& state) {
    uint64_t allocations = 0, allocating_frames = 0;
    long counted_frames = 0;
    std::vector<std::pair<long, uint64_t>> allocating;
    allocating.reserve(16);
    const bool stacks = std::getenv("LB_ALLOC_STACKS") != nullptr;
    for (auto _ : state) {
        SongRun run(densest_song_scene());
        bool music = false;
        for (long frame = 0; frame < 200 * 60; ++frame) {
            run.before_frame();
            if (!music) {
                auto* clock = lb::find_object_of_type<Clip_Controller>();
                music = clock && clock->source && clock->source->is_playing();
            }
            if (music && stacks) lb::bench::print_allocation_stacks(true);
            const lb::bench::AllocationScope scope;
            run.app.frame();
            const uint64_t n = scope.count();
            lb::bench::print_allocation_stacks(false);
            if (!run.in_song()) break;   // this frame switched to the result screen
            if (!music) continue;
            ++counted_frames;
            allocations += n;
            if (n) {
                ++allocating_frames;
                if (allocating.size() < 16) allocating.emplace_back(run.app.frame_count(), n);
            }
        }
        if (run.in_song()) state.SkipWithError("the song never reached its result screen");
    }
    std::fprintf(stderr, "countdown-to-result frames that allocated (frame:allocations):");
    for (const auto& [frame, count] : allocating) std::fprintf(stderr, " %ld:%llu", frame, (unsigned long long)count);
    std::fprintf(stderr, "\n");
    state.counters["frames"] = double(counted_frames);
    state.counters["allocations"] = double(allocations);
    state.counters["frames_allocating"] = double(allocating_frames);
}
BENCHMARK(BM_SongToResult)->Iterations(1)->Unit(benchmark::kMillisecond);

// Args: 1, scaled copies filtered as the desktop game draws them on SDL's
// software renderer (our own blit), 0 SDL's nearest for comparison; the target's pixel format, 0 a window's
// (XRGB8888, what an X11 window surface has), 1 RGBA32 (what screenshots
// draw into). Frames 40 s to 70 s of the song, its dense middle.
void BM_SongFrameRender(benchmark::State& state) {
    constexpr int kW = 540, kH = 960;
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, state.range(0) ? "1" : "0");
    const Uint32 format = state.range(1) ? SDL_PIXELFORMAT_RGBA32 : SDL_PIXELFORMAT_RGB888;
    SongRun run(densest_song_scene());
    for (int i = 0; i < 40 * 60; ++i) {
        run.before_frame();
        run.app.frame();
    }
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, format);
    SDL_Renderer* sdl = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
    if (!sdl) {
        state.SkipWithError(SDL_GetError());
        for (auto _ : state) {}
        if (surface) SDL_FreeSurface(surface);
        return;
    }
    std::vector<double> cost;
    cost.reserve(30 * 60);
    uint64_t allocations = 0;
    size_t commands = 0;
    {
        lb::sdl::Renderer renderer(sdl, {}, format);
        if (state.range(0)) {
            // As the desktop sets up SDL's software renderer: scaled copies by our own filtered blit.
            renderer.set_nearest_scaling(true);
            renderer.set_smooth_target(surface);
        }
        const lb::sdl::Letterbox box = lb::sdl::fit_canvas(kW, kH);
        for (auto _ : state) {
            run.before_frame();
            run.app.frame();
            const lb::DrawList& list = lb::current()->draw_list();
            commands = std::max(commands, list.cmds.size());
            const lb::bench::AllocationScope scope;
            const auto t0 = Clock::now();
            renderer.draw_frame(list, box);
            SDL_RenderPresent(sdl);   // the software renderer draws its batch here
            const double dt = seconds_since(t0);
            allocations += scope.count();
            state.SetIterationTime(dt);
            cost.push_back(dt);
        }
        state.counters["pictures"] = renderer.pictures_loaded();
        state.counters["text_renders"] = double(renderer.text_renders());
    }
    SDL_DestroyRenderer(sdl);
    SDL_FreeSurface(surface);
    if (!run.in_song()) state.SkipWithError("the song ended before the last measured frame");
    const Percentiles p = percentiles(cost);
    state.counters["median_us"] = p.median * 1e6;
    state.counters["p99_us"] = p.p99 * 1e6;
    state.counters["worst_us"] = p.worst * 1e6;
    state.counters["allocs_per_frame"] = double(allocations) / double(cost.size());
    state.counters["max_draw_cmds"] = double(commands);
}
BENCHMARK(BM_SongFrameRender)->Args({1, 0})->Args({0, 0})->Args({1, 1})->Iterations(30 * 60)->UseManualTime()->Unit(benchmark::kMillisecond);

// The desktop backend's threading without a window or a device: a real
// clock and audio_realtime(), so load_scene_async decodes on a worker.
class ThreadedLoadBackend final : public lb::Backend {
public:
    lb::RuntimePlatform platform() const override { return lb::RuntimePlatform::LinuxDesktop; }
    double now() override { return seconds_since(start_); }
    void begin_frame(std::vector<lb::InputEvent>&) override {}
    void present(const lb::DrawList&) override {}
    void start_audio(lb::Mixer&) override {}
    int audio_rate() const override { return 44100; }
    bool audio_realtime() const override { return true; }
    lb::ContentBytes read_content(std::string_view path, lb::ContentKind kind) override {
        return lb::read_content_file(lb::content_dir(), path, kind);
    }
    void open_url(std::string_view) override {}
private:
    Clock::time_point start_ = Clock::now();
};

// From the call to the end of the new scene's first frame, with a fresh
// engine (empty clip cache) each time; frames run unpaced meanwhile.
void BM_AsyncLoadLargest(benchmark::State& state) {
    const std::vector<lb::SceneDef> list = lb::game_build_list();
    double megabytes = 0;
    const int target = largest_song_scene(list, megabytes);
    double decode_total = 0, switch_worst = 0, frame_worst = 0;
    long frames_total = 0;
    for (auto _ : state) {
        ThreadedLoadBackend backend;
        lb::EngineOptions eo;
        eo.echo_logs = false;
        auto engine = std::make_unique<lb::Engine>(backend, eo);
        lb::MemoryStore store;
        engine->store = &store;
        {
            lb::headless::ScriptedServices services;
            services.install();
            engine->set_build_list(list);
            engine->start(1);   // from the start screen, as the game does
            for (int i = 0; i < 3; ++i) engine->frame();

            const auto t0 = Clock::now();
            lb::AsyncLoad load = lb::load_scene_async(target);
            double decoded_at = -1;
            long frames = 0;
            bool switched = false;
            while (true) {
                const auto f0 = Clock::now();
                engine->frame();
                const double f = seconds_since(f0);
                ++frames;
                if (decoded_at < 0 && load.state() && load.state()->worker_done) decoded_at = seconds_since(t0);
                if (switched) break;   // this was the new scene's first frame
                if (engine->active_scene_index() == target) {
                    switched = true;
                    switch_worst = std::max(switch_worst, f);
                } else {
                    frame_worst = std::max(frame_worst, f);
                }
            }
            state.SetIterationTime(seconds_since(t0));
            decode_total += decoded_at;
            frames_total += frames;
        }
        engine.reset();
    }
    const double n = double(state.iterations());
    state.counters["decode_ms"] = 1e3 * decode_total / n;
    state.counters["switch_frame_worst_ms"] = 1e3 * switch_worst;
    state.counters["other_frame_worst_ms"] = 1e3 * frame_worst;
    state.counters["frames"] = double(frames_total) / n;
    state.counters["audio_MB"] = megabytes;
    state.counters["scene"] = target;
    state.SetLabel(list[size_t(target)].name);
}
BENCHMARK(BM_AsyncLoadLargest)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// A screen's first frame on a cold renderer: every picture on it is decoded
// and made. Args: build index; new pictures decoded side by side (1) or one
// after another (0).
void BM_FirstDraw(benchmark::State& state) {
    constexpr int kW = 540, kH = 960;
    SongRun run(int(state.range(0)));
    for (int i = 0; i < 3; ++i) run.app.frame();
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_RGB888);
    SDL_Renderer* sdl = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
    if (!sdl) {
        state.SkipWithError(SDL_GetError());
        for (auto _ : state) {}
        return;
    }
    const lb::DrawList list = lb::current()->draw_list();
    std::vector<double> cost;
    int pictures = 0;
    for (auto _ : state) {
        lb::sdl::Renderer renderer(sdl, {}, SDL_PIXELFORMAT_RGB888);
        renderer.set_parallel_decode(state.range(1) != 0);
        const auto t0 = Clock::now();
        renderer.draw_frame(list, lb::sdl::fit_canvas(kW, kH));
        SDL_RenderPresent(sdl);
        const double dt = seconds_since(t0);
        state.SetIterationTime(dt);
        cost.push_back(dt);
        pictures = renderer.pictures_loaded();
    }
    state.counters["median_ms"] = percentiles(cost).median * 1e3;
    state.counters["pictures"] = pictures;
    SDL_DestroyRenderer(sdl);
    SDL_FreeSurface(surface);
}
BENCHMARK(BM_FirstDraw)->Args({1, 0})->Args({1, 1})->Args({12, 0})->Args({12, 1})->Iterations(7)->UseManualTime()->Unit(benchmark::kMillisecond);

// The yardstick for a song frame: one opaque full-window picture copied
// into the window's format, the least any frame can cost.
void BM_FullScreenCopy(benchmark::State& state) {
    constexpr int kW = 540, kH = 960;
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_RGB888);
    SDL_Renderer* sdl = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
    SDL_Surface* picture = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_RGB888);
    SDL_Texture* texture = sdl && picture ? SDL_CreateTextureFromSurface(sdl, picture) : nullptr;
    if (!texture) {
        state.SkipWithError(SDL_GetError());
        for (auto _ : state) {}
        return;
    }
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
    std::vector<double> cost;
    cost.reserve(size_t(state.max_iterations));
    for (auto _ : state) {
        const auto t0 = Clock::now();
        SDL_RenderCopy(sdl, texture, nullptr, nullptr);
        SDL_RenderPresent(sdl);
        const double dt = seconds_since(t0);
        state.SetIterationTime(dt);
        cost.push_back(dt);
    }
    state.counters["median_us"] = percentiles(cost).median * 1e6;
    SDL_DestroyTexture(texture);
    SDL_FreeSurface(picture);
    SDL_DestroyRenderer(sdl);
    SDL_FreeSurface(surface);
}
BENCHMARK(BM_FullScreenCopy)->Iterations(2000)->UseManualTime()->Unit(benchmark::kMicrosecond);
