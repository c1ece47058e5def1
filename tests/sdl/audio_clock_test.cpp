// The chart clock on the desktop audio path, one smoke run: a source playing
// through SDL's dummy audio device, read every frame. What the clock makes of
// the published stream is tested row by row in tests/engine/song_clock_test.cpp.
#include <gtest/gtest.h>

#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>
#include <vector>

#include "sdl/sdl_backend.h"
#include "engine/engine_impl.h"
#include "platform/audio.h"
#include "platform/engine.h"

namespace {

namespace fs = std::filesystem;

TEST(DesktopAudioClock, NeverGoesBackwardsAndKeepsUpWithTheTimer) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const fs::path dir = fs::temp_directory_path() / ("lb_clock_" + std::to_string(::getpid()));
    fs::create_directories(dir / "sound");
    {
        SF_INFO info{};
        info.samplerate = 44100;
        info.channels = 1;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* f = sf_open((dir / "sound/long.wav").c_str(), SFM_WRITE, &info);
        std::vector<float> s(44100 * 16, 0.1f);   // long enough to stream
        sf_writef_float(f, s.data(), sf_count_t(s.size()));
        sf_close(f);
    }
    lb::sdl::SdlBackendOptions bo;
    std::string error;
    bool no_display = false;
    auto backend = lb::sdl::SdlBackend::create(bo, error, no_display);
    ASSERT_TRUE(backend) << error;
    if (!backend->audio_device_open()) GTEST_SKIP() << "no audio device, not even the dummy one";
    lb::EngineOptions eo;
    eo.content_dir = dir;
    eo.echo_logs = false;
    {
        lb::Engine engine(*backend, eo);
        engine.start(-1);
        auto* src = lb::create_object("music")->add<lb::AudioSource>();
        src->set_clip(lb::audio_clip("sound/long.wav"));   // decoded on a worker
        for (int k = 0; k < 500 && !src->clip().ready(); ++k) {
            engine.frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_TRUE(src->clip().ready());
        ASSERT_TRUE(src->clip().data()->stream);
        engine.frame();
        // Played from the start, then moved on to 10 s (the ring is filled
        // again from there while the clock waits at 10 s).
        for (const float from : {0.0f, 10.0f}) {
            if (from > 0) src->set_time(from);
            else src->play();
            const double t0 = backend->now();
            // Until the device plays it, the clock reads the new place as it will be heard.
            float last = std::max(0.0f, from - float(backend->audio_latency()));
            EXPECT_NEAR(src->time(), last, 1e-4) << "from " << from;
            long backwards = 0, reads = 0;
            // The clock moves on once a frame; read it as the game does.
            while (backend->now() - t0 < 2.5) {
                engine.frame();
                const float p = src->time();
                if (p < last) ++backwards;
                last = p;
                ++reads;
            }
            const double elapsed = backend->now() - t0;
            EXPECT_EQ(backwards, 0) << "from " << from << " s, over " << reads << " reads";
            // The position follows the device, which follows the timer; allow
            // the output latency and the test driver's own drift (a few per
            // cent) and, after the move, the ring's refill.
            EXPECT_NEAR(last - from, elapsed - backend->audio_latency(), 0.05 * elapsed + 0.05) << "from " << from;
        }
        EXPECT_EQ(engine.mixer().underruns(), 0u);
        src->stop();
    }
    backend.reset();
    fs::remove_all(dir);
}

}  // namespace
