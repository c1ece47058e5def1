// The chart clock on the desktop audio path: a real song scene with the
// autoplay bot on the SDL backend (SDL_VIDEODRIVER=dummy, and the dummy or
// disk audio driver), its music source's time() read once per frame and
// compared with what the device callback has consumed.
//
//   SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy audio_clock_bench [seconds] [build index] [device rate]
//
// Also reports the music decoder thread's CPU time while the song plays
// (at a device rate other than the music's, that includes resampling) and
// the underruns the mixer counted.
// A watcher thread reads the mixer's published (frames, timer) pairs every
// 0.2 ms, so it sees every callback. The device clock at time t is the
// frames consumed, interpolated between callbacks; the position the engine
// should report is that minus the latency it subtracts (buffer + offset) and
// the one buffer it assumes is still queued ahead of the one just rendered.
// Prints one report; nothing passes or fails.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "chart/clip_controller.h"
#include "sdl/sdl_backend.h"
#include "engine/engine_impl.h"
#include "headless/scripted_services.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "scenes/autoplay.h"
#include "scenes/build_list.h"

namespace {

struct Publication {
    double time;    // timer reading the mixer published: callback time + one buffer
    int64_t frame;  // frames of the clip consumed after that callback
};
struct Sample {
    double now;
    double position;
};

double percentile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[size_t(q * double(v.size() - 1))];
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 60;
    const int scene = argc > 2 ? std::atoi(argv[2]) : 12;
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);

    lb::sdl::SdlBackendOptions bo;
    if (argc > 3) bo.audio_rate = std::atoi(argv[3]);
    std::string error;
    bool no_display = false;
    auto backend = lb::sdl::SdlBackend::create(bo, error, no_display);
    if (!backend) {
        std::fprintf(stderr, "audio_clock_bench: %s\n", error.c_str());
        return 1;
    }
    if (!backend->audio_device_open()) std::fprintf(stderr, "audio_clock_bench: no device, the silent clock plays\n");
    // The dummy video driver shows, hides and shows the new window; the game
    // would take the hide for a trip to the background and pause the song.
    SDL_PumpEvents();
    SDL_FlushEvent(SDL_WINDOWEVENT);
    lb::EngineOptions eo;
    eo.echo_logs = false;
    lb::Engine engine(*backend, eo);
    lb::MemoryStore store;
    engine.store = &store;
    lb::headless::ScriptedServices services;
    services.install();
    engine.set_build_list(lb::game_build_list());
    if (scene < 0 || scene >= engine.scene_count()) {
        std::fprintf(stderr, "audio_clock_bench: no scene %d\n", scene);
        return 2;
    }
    engine.start(scene);

    const int rate = backend->audio_rate();
    const double latency = backend->audio_latency();
    std::atomic<int> voice{-1};
    std::atomic<bool> run{true};
    std::vector<Publication> pubs;
    pubs.reserve(size_t(seconds * 200) + 1024);
    std::thread watcher([&] {
        Publication last{-1, -1};
        while (run.load()) {
            const int v = voice.load();
            if (v >= 0) {
                const lb::Mixer::Published p = engine.mixer().published(v);
                if (p.playing && p.time != last.time && pubs.size() < pubs.capacity()) {
                    last = {p.time, p.frame};
                    pubs.push_back(last);
                }
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });

    lb::AutoplayBot bot;
    lb::sdl::SdlBackend* b = backend.get();
    const std::function<void(lb::Key, bool)> press = [b](lb::Key k, bool down) {
        lb::InputEvent e;
        e.type = down ? lb::InputEvent::Type::KeyDown : lb::InputEvent::Type::KeyUp;
        e.key = k;
        b->push(e);
    };
    std::vector<Sample> samples;
    samples.reserve(size_t(seconds * 70) + 64);
    lb::Ref<lb::AudioSource> music;
    const double start = backend->now();
    double cpu_from = -1, cpu_to = 0, cpu_t0 = 0, cpu_t1 = 0;
    while (!engine.quit_requested() && backend->now() - start < seconds && engine.active_scene_index() == scene) {
        bot.step(press);
        engine.frame();
        if (!music)
            if (auto* clip = lb::find_object_of_type<Clip_Controller>()) music = clip->source;
        lb::AudioSource* src = music.get();
        if (!src || !src->is_playing()) continue;
        voice = src->voice();
        const double pos = src->time();
        samples.push_back({backend->now(), pos});
        if (lb::StreamDecoder* d = engine.stream_decoder()) {
            if (cpu_from < 0) cpu_from = d->cpu_seconds(), cpu_t0 = backend->now();
            cpu_to = d->cpu_seconds();
            cpu_t1 = backend->now();
        }
    }
    run = false;
    watcher.join();

    // Callback intervals and the device clock's rate against the timer.
    std::vector<double> intervals;
    for (size_t i = 1; i < pubs.size(); ++i) intervals.push_back(pubs[i].time - pubs[i - 1].time);
    double slope = 0;
    if (pubs.size() > 2) {
        const Publication& a = pubs.front();
        const Publication& z = pubs.back();
        slope = (double(z.frame - a.frame) / rate) / (z.time - a.time);
    }

    // Error of each frame's position against the interpolated device clock.
    const double buffer = double(bo.audio_frames) / rate;
    std::vector<double> errors, abs_errors;
    long backwards = 0, stalls = 0;
    double worst_back = 0, longest_stall = 0, stall_from = -1;
    size_t k = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        const Sample& s = samples[i];
        if (i > 0) {
            const double d = s.position - samples[i - 1].position;
            if (d < 0) { ++backwards; worst_back = std::max(worst_back, -d); }
            if (d <= 0) {
                if (stall_from < 0) stall_from = samples[i - 1].now, ++stalls;
                longest_stall = std::max(longest_stall, s.now - stall_from);
            } else {
                stall_from = -1;
            }
        }
        while (k + 1 < pubs.size() && pubs[k + 1].time - buffer <= s.now) ++k;
        if (k + 1 >= pubs.size() || pubs[k].time - buffer > s.now) continue;   // not bracketed by two callbacks
        const Publication& p0 = pubs[k];
        const Publication& p1 = pubs[k + 1];
        const double c0 = p0.time - buffer, c1 = p1.time - buffer;
        const double f = (s.now - c0) / (c1 - c0);
        const double device = (double(p0.frame) + f * double(p1.frame - p0.frame)) / rate;
        const double expected = device - latency - buffer;
        errors.push_back(s.position - expected);
        abs_errors.push_back(std::fabs(s.position - expected));
    }
    double mean = 0;
    for (double e : errors) mean += e;
    if (!errors.empty()) mean /= double(errors.size());

    std::printf("audio driver %s, %d Hz, %d-frame buffer (%.2f ms), latency subtracted %.2f ms\n",
                SDL_GetCurrentAudioDriver() ? SDL_GetCurrentAudioDriver() : "none", rate, bo.audio_frames,
                1e3 * buffer, 1e3 * latency);
    std::printf("scene %s, %.1f s, %zu frames read while playing, %zu callbacks seen\n",
                engine.active_scene_name().c_str(), samples.empty() ? 0 : samples.back().now - samples.front().now,
                samples.size(), pubs.size());
    std::printf("callback interval ms: median %.3f, p99 %.3f, max %.3f; device frames per timer second / rate: %.5f\n",
                1e3 * percentile(intervals, 0.5), 1e3 * percentile(intervals, 0.99),
                1e3 * percentile(intervals, 1.0), slope);
    std::printf("position error ms (time() minus device clock less latency): mean %+.3f, mean |e| %.3f, "
                "p99 |e| %.3f, max |e| %.3f over %zu frames\n",
                1e3 * mean, 1e3 * [&] { double m = 0; for (double e : abs_errors) m += e; return abs_errors.empty() ? 0 : m / double(abs_errors.size()); }(),
                1e3 * percentile(abs_errors, 0.99), 1e3 * percentile(abs_errors, 1.0), errors.size());
    std::printf("went backwards %ld times (largest %.3f ms); stood still %ld times (longest %.3f ms)\n", backwards,
                1e3 * worst_back, stalls, 1e3 * longest_stall);
    const double played = cpu_t1 - cpu_t0;
    std::printf("music decoder thread: %.1f ms of CPU in %.1f s of song (%.3f %% of one core); underruns %llu "
                "(%llu frames)\n",
                1e3 * (cpu_to - cpu_from), played, played > 0 ? 100 * (cpu_to - cpu_from) / played : 0.0,
                (unsigned long long)engine.mixer().underruns(), (unsigned long long)engine.mixer().underrun_frames());
    services.uninstall();
    return 0;
}
