// Streamed music under a device that asks faster than real time: every
// song of the game and the menu theme, one after another (SONGS plays in
// all), each started at the top or continued from a point inside it, the
// decoder thread keeping the rings full while a paced "callback" renders
// 512-frame buffers at SPEED times real time. Counts underruns (which
// would be silence the player hears) and the decoder thread's CPU time.
//
//   stream_soak [songs=100] [speed=40] [device rate=48000]
//
// Prints one report; nothing passes or fails.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/engine_impl.h"
#include "engine/mixer.h"
#include "engine/music_stream.h"
#include "platform/engine.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

int main(int argc, char** argv) {
    const int songs = argc > 1 ? std::atoi(argv[1]) : 100;
    const double speed = argc > 2 ? std::atof(argv[2]) : 40;
    const int rate = argc > 3 ? std::atoi(argv[3]) : 48000;
    constexpr int kBuffer = 512;

    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(lb::content_dir() / "songs"))
        if (fs::exists(e.path() / "music.ogg")) files.push_back(e.path() / "music.ogg");
    files.push_back(lb::content_dir() / "music/menu.ogg");
    std::sort(files.begin(), files.end());

    lb::StreamDecoder decoder(true);
    lb::Mixer mixer(rate);
    mixer.set_stream_decoder(&decoder, false);
    std::vector<std::unique_ptr<lb::ClipData>> clips;
    for (const fs::path& f : files) {
        std::ifstream in(f, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        auto c = std::make_unique<lb::ClipData>();
        c->name = f.string();
        std::string error;
        if (!lb::decode_clip(std::move(bytes), rate, true, *c, error) || !c->stream) {
            std::fprintf(stderr, "stream_soak: %s: %s\n", f.c_str(), error.empty() ? "does not stream" : error.c_str());
            return 1;
        }
        decoder.add(c->stream.get());
        clips.push_back(std::move(c));
    }

    const int voice = mixer.acquire_voice();
    std::vector<float> out(2 * kBuffer);
    std::mt19937 rng(7);
    const auto step = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kBuffer / (rate * speed)));
    const auto t0 = Clock::now();
    auto next = t0;
    double music_seconds = 0;
    long renders = 0, waiting = 0;
    uint64_t at_start = 0, seen = 0;   // underruns in a start's first second, all seen so far
    for (int s = 0; s < songs; ++s) {
        const lb::ClipData& c = *clips[size_t(s) % clips.size()];
        // One start in three continues from inside the song.
        const int64_t from = s % 3 == 2 ? int64_t(rng() % uint64_t(c.frames / 2)) : 0;
        mixer.play(voice, &c, from, 1, false);
        for (;;) {
            mixer.render(out.data(), kBuffer, 0);
            ++renders;
            const lb::Mixer::Published p = mixer.published(voice);
            if (p.applied < mixer.last_command(voice)) ++waiting;   // the ring filling from `from`
            if (mixer.underruns() != seen) {
                if (p.frame - from < rate) at_start += mixer.underruns() - seen;
                seen = mixer.underruns();
            }
            if (p.applied == mixer.last_command(voice) && !p.playing) break;
            next += step;
            std::this_thread::sleep_until(next);
        }
        music_seconds += double(c.frames - from) / rate;
    }
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    for (auto& c : clips) decoder.remove(c->stream.get());

    std::printf("%d songs from %zu files, %.0f s of music at %d Hz in %.1f s (%.1f x real time), %ld buffers of %d\n",
                songs, files.size(), music_seconds, rate, wall, music_seconds / wall, renders, kBuffer);
    std::printf("underruns %llu (%llu frames of silence), %llu of them in a start's first second; "
                "buffers spent waiting for a start's first frames %ld\n",
                (unsigned long long)mixer.underruns(), (unsigned long long)mixer.underrun_frames(),
                (unsigned long long)at_start, waiting);
    std::printf("decoder thread CPU %.2f s: %.2f %% of one core at this speed, %.3f %% at real time\n",
                decoder.cpu_seconds(), 100 * decoder.cpu_seconds() / wall,
                100 * decoder.cpu_seconds() / music_seconds);
    return 0;
}
