#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <thread>
#include <sndfile.h>
#include <vector>

#include "headless/app.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/time.h"
#include "engine/engine_impl.h"
#include "engine/mixer.h"
#include "headless/headless_backend.h"

namespace {

// A content folder with one 2-second clip.
struct ClipFixture : ::testing::Test {
    std::filesystem::path dir;
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() / ("lb_audio_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir / "sound");
        SF_INFO info{};
        info.samplerate = 44100;
        info.channels = 1;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* f = sf_open((dir / "sound/tone.wav").c_str(), SFM_WRITE, &info);
        std::vector<float> s(88200);
        for (size_t i = 0; i < s.size(); ++i) s[i] = 0.3f * std::sin(float(i) * 0.05f);
        sf_writef_float(f, s.data(), sf_count_t(s.size()));
        sf_close(f);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
};

// time() is the frame's clock: what had played when the last frame began,
// so between frames it reads one frame behind the frames run.
constexpr float frame_s = 1.0f / 60;

TEST_F(ClipFixture, PlaybackPositionAdvancesExactlyWithVirtualTime) {
    lb::headless::App app({.content_dir = dir});
    auto* src = lb::create_object("music")->add<lb::AudioSource>();
    const lb::AudioClip clip = lb::audio_clip("sound/tone.wav");
    ASSERT_TRUE(clip.valid());
    EXPECT_NEAR(clip.length(), 2.0f, 1e-4);
    src->set_clip(clip);
    src->play();
    EXPECT_FLOAT_EQ(src->time(), 0.0f);
    app.frames(60);
    EXPECT_NEAR(src->time(), 1.0f - frame_s, 1e-4);
    // The time scale does not touch audio.
    lb::Time::set_scale(0);
    app.frames(30);
    EXPECT_NEAR(src->time(), 1.5f - frame_s, 1e-4);
    lb::Time::set_scale(1);
    src->pause();
    app.frames(30);
    EXPECT_NEAR(src->time(), 1.5f - frame_s, 1e-4);
    // Unpaused, it reads the paused position until the mixer goes on from there.
    src->unpause();
    EXPECT_NEAR(src->time(), 1.5f - frame_s, 1e-4);
    app.frames(6);
    EXPECT_NEAR(src->time(), 1.5f + 5 * frame_s, 1e-4);
}

// The player's offset holds every position back by itself; a fixed one (the
// command line's) is not moved by the saved setting. Group volumes reach
// sources already playing, and their own volume stays their own.
TEST_F(ClipFixture, AudioOffsetHoldsThePositionBackAndAFixedOneStays) {
    lb::headless::App app({.content_dir = dir});
    auto* src = lb::create_object("music")->add<lb::AudioSource>();
    src->set_clip(lb::audio_clip("sound/tone.wav"));
    lb::set_audio_offset(0.030);
    src->play();
    app.frames(61);
    EXPECT_NEAR(src->time(), 0.970f, 1e-4);
    lb::fix_audio_offset(-0.050);
    lb::set_audio_offset(0.2);   // the saved value, applied by a later song: ignored this run
    EXPECT_TRUE(lb::audio_offset_fixed());
    EXPECT_NEAR(src->time(), 0.970f, 1e-4) << "the frame's clock stays the frame's";
    app.frame();
    EXPECT_NEAR(src->time(), 1.0f + frame_s + 0.050f, 1e-4);
    src->set_volume(0.5f);
    lb::set_group_volume(lb::AudioGroup::Music, 0.4f);
    EXPECT_FLOAT_EQ(src->volume(), 0.5f);
    EXPECT_FLOAT_EQ(lb::group_volume(lb::AudioGroup::Music), 0.4f);
    lb::set_group_volume(lb::AudioGroup::Effects, 7);   // out of range: clamped
    EXPECT_FLOAT_EQ(lb::group_volume(lb::AudioGroup::Effects), 1.0f);
}

// The volume controls are heard at once: a playing source in the music
// group falls by the group's gain in the very next frame's samples, and a
// source in the other group does not.
TEST_F(ClipFixture, GroupVolumeIsHeardInTheNextFrame) {
    lb::headless::App app({.content_dir = dir, .audio_samples = true});
    auto* src = lb::create_object("music")->add<lb::AudioSource>();
    src->set_clip(lb::audio_clip("sound/tone.wav"));
    src->play();
    auto rms = [&] {
        double sum = 0;
        const auto a = app.last_audio();
        for (float x : a) sum += double(x) * x;
        return a.empty() ? 0.0 : std::sqrt(sum / double(a.size()));
    };
    app.frames(5);
    const double full = rms();
    ASSERT_GT(full, 0.05);
    lb::set_group_volume(lb::AudioGroup::Effects, 0.1f);
    app.frames(1);
    EXPECT_NEAR(rms() / full, 1.0, 0.02);
    lb::set_group_volume(lb::AudioGroup::Music, 0.25f);
    app.frames(1);
    EXPECT_NEAR(rms() / full, 0.25, 0.02);
}

TEST_F(ClipFixture, SeekIsExactAndTheEndStopsTheSource) {
    lb::headless::App app({.content_dir = dir});
    auto* src = lb::create_object("music")->add<lb::AudioSource>();
    src->set_clip(lb::audio_clip("sound/tone.wav"));
    src->set_time(1.25f);
    EXPECT_FLOAT_EQ(src->time(), 1.25f);
    src->play();
    EXPECT_FLOAT_EQ(src->time(), 1.25f);
    app.frames(31);
    EXPECT_NEAR(src->time(), 1.75f, 1e-4);
    app.frames(30);
    EXPECT_FALSE(src->is_playing());
    EXPECT_FLOAT_EQ(src->time(), 0.0f);
}

TEST_F(ClipFixture, ANewSourceStartsAtZeroOnAReusedVoice) {
    lb::headless::App app({.content_dir = dir});
    auto* first = lb::create_object("old")->add<lb::AudioSource>();
    first->set_clip(lb::audio_clip("sound/tone.wav"));
    first->set_time(1.5f);
    first->play();
    app.frames(3);
    first->pause();
    lb::destroy(&first->object());
    app.frame();
    auto* second = lb::create_object("new")->add<lb::AudioSource>();
    second->set_clip(lb::audio_clip("sound/tone.wav"));
    second->play();
    EXPECT_FLOAT_EQ(second->time(), 0.0f);
    app.frames(7);
    EXPECT_NEAR(second->time(), 0.1f, 1e-4);
}

TEST(Mixer, OneShotsLayerOverAStoppedSourceAndEndByThemselves) {
    lb::ClipData clip;
    clip.frames = 100;
    clip.pcm.assign(200, int16_t(8192));   // 0.25
    lb::Mixer m(44100);
    const int v = m.acquire_voice();
    m.play(v, &clip, 0, 1, false);
    m.stop(v);
    m.one_shot(&clip, 1);
    m.one_shot(&clip, 1);
    std::vector<float> out(2 * 64);
    m.render(out.data(), 64, 0);
    EXPECT_FLOAT_EQ(out[0], 0.5f);   // two one-shots, the stopped source silent
    EXPECT_FALSE(m.published(v).playing);
    m.render(out.data(), 64, 0);     // frames 64..127: the clip ends at 100
    EXPECT_FLOAT_EQ(out[2 * 35], 0.5f);
    EXPECT_FLOAT_EQ(out[2 * 36], 0.0f);
}

// The main thread turns (frames played, timer reading) into the chart clock;
// a pair taken from two different renders puts it a whole buffer out.
TEST(Mixer, PublishedFramesAndTimesComeFromOneRender) {
    lb::ClipData clip;
    clip.frames = 44100;
    clip.pcm.assign(2 * 44100, int16_t(0));
    lb::Mixer m(44100);
    const int v = m.acquire_voice();
    m.play(v, &clip, 0, 1, true);
    constexpr int kFrames = 64;
    std::atomic<bool> run{true};
    std::thread device([&] {
        std::vector<float> out(2 * kFrames);
        // Render k starts at timer reading k: its published time is k plus
        // one buffer, and n = (k + 1) * 64 frames have been played, which
        // leaves the looping clip at (n - 1) % length + 1.
        for (long k = 0; run.load(std::memory_order_relaxed); ++k) m.render(out.data(), kFrames, double(k));
    });
    long mismatched = 0, checked = 0;
    const double buffer = double(kFrames) / 44100;
    while (checked < 2000000) {
        const lb::Mixer::Published p = m.published(v);
        if (p.applied == 0) continue;   // the play command not applied yet
        const long k = std::lround(p.time - buffer);
        if (p.frame != ((k + 1) * kFrames - 1) % clip.frames + 1) ++mismatched;
        ++checked;
    }
    run = false;
    device.join();
    EXPECT_EQ(mismatched, 0) << "of " << checked << " reads";
}

TEST_F(ClipFixture, MissingClipIsNamedAndPlaysAsSilence) {
    lb::headless::App app({.content_dir = dir});
    auto* src = lb::create_object("music")->add<lb::AudioSource>();
    const lb::AudioClip clip = lb::audio_clip("sound/nothing.ogg");
    ASSERT_EQ(app.error_log().size(), 1u);
    EXPECT_NE(clip.error().find("file not found"), std::string::npos) << clip.error();
    EXPECT_EQ(clip.name(), "sound/nothing.ogg");
    lb::audio_clip("sound/nothing.ogg");
    EXPECT_EQ(app.error_log().size(), 1u) << "told once";
    EXPECT_NE(app.error_log()[0].find("sound/nothing.ogg"), std::string::npos);
    src->set_clip(clip);
    src->play();
    src->play_one_shot(clip);
    app.frames(10);
    EXPECT_FLOAT_EQ(src->time(), 0.0f);
}

// The headless device, with a switch standing for a device that has not
// called back yet (a paused or busy audio thread).
class HeldAudioBackend final : public lb::Backend {
public:
    lb::RuntimePlatform platform() const override { return inner.platform(); }
    double now() override { return inner.now(); }
    void begin_frame(std::vector<lb::InputEvent>& events) override { inner.begin_frame(events); }
    void present(const lb::DrawList& list) override { inner.present(list); }
    void start_audio(lb::Mixer& mixer) override { inner.start_audio(mixer); }
    void end_frame_audio(lb::Mixer& mixer) override { if (!held) inner.end_frame_audio(mixer); }
    int audio_rate() const override { return inner.audio_rate(); }
    lb::ContentBytes read_content(std::string_view path, lb::ContentKind kind) override {
        return inner.read_content(path, kind);
    }
    void open_url(std::string_view url) override { inner.open_url(url); }
    lb::headless::HeadlessBackend inner;
    bool held = false;
};

// A scene's own clip outlives the scene until the audio thread has stopped
// it (a one-shot still rings there; freed early, ASan sees the mixer read
// freed samples). Clips the scene does not own, or the next scene lists,
// stay cached.
TEST_F(ClipFixture, AScenesOwnClipIsFreedOnlyAfterTheMixerStoppedIt) {
    std::filesystem::copy_file(dir / "sound/tone.wav", dir / "sound/shared.wav");
    std::filesystem::copy_file(dir / "sound/tone.wav", dir / "sound/kept.wav");
    HeldAudioBackend backend;
    lb::EngineOptions eo;
    eo.content_dir = dir;
    eo.echo_logs = false;
    lb::Engine engine(backend, eo);
    engine.set_build_list({{"song", {"sound/tone.wav", "sound/shared.wav", "sound/kept.wav"}, nullptr,
                            {"sound/tone.wav", "sound/kept.wav"}},
                           {"menu", {"sound/kept.wav"}, nullptr, {}}});
    engine.start(0);
    const lb::ClipData* shared = engine.clip("sound/shared.wav");
    const lb::ClipData* kept = engine.clip("sound/kept.wav");
    lb::create_object("sfx")->add<lb::AudioSource>()->play_one_shot(lb::audio_clip("sound/tone.wav"));
    engine.frame();

    backend.held = true;
    engine.load_scene(1);
    for (int i = 0; i < 5; ++i) engine.frame();
    EXPECT_EQ(engine.active_scene_index(), 1);
    EXPECT_EQ(engine.clips_waiting_to_free(), 1u) << "no stop acknowledged yet";

    backend.held = false;
    engine.frame();
    EXPECT_EQ(engine.clips_waiting_to_free(), 0u);
    EXPECT_EQ(engine.clip("sound/shared.wav"), shared);
    EXPECT_EQ(engine.clip("sound/kept.wav"), kept);
}

}  // namespace

namespace {

// A clip at another speed plays tempo and pitch together: 1/speed as long,
// its tone speed times as high, for a short sound decoded whole and for
// music that streams, and the chart clock counts the stretched seconds.
TEST(ClipAtSpeed, LengthAndPitchFollowTheRate) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("lb_speed_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "sound");
    const double tone_hz = 0.05 * 44100 / (2 * M_PI);   // sin(i * 0.05)
    for (const int seconds : {2, 12}) {
        SF_INFO info{};
        info.samplerate = 44100;
        info.channels = 1;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* f = sf_open((dir / ("sound/tone" + std::to_string(seconds) + ".wav")).c_str(), SFM_WRITE, &info);
        std::vector<float> s(size_t(44100 * seconds));
        for (size_t i = 0; i < s.size(); ++i) s[i] = 0.3f * std::sin(float(i) * 0.05f);
        sf_writef_float(f, s.data(), sf_count_t(s.size()));
        sf_close(f);
    }
    lb::headless::App app({.content_dir = dir, .audio_samples = true});
    const struct { int seconds; int percent; } cases[] = {{2, 50}, {2, 75}, {2, 150}, {12, 75}, {12, 100}, {12, 125}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.seconds) + " s at " + std::to_string(c.percent) + " %");
        const std::string path = "sound/tone" + std::to_string(c.seconds) + ".wav";
        const lb::AudioClip clip = lb::audio_clip(lb::clip_at_speed(path, c.percent));
        ASSERT_TRUE(clip.valid() && clip.ready()) << clip.error();
        EXPECT_NEAR(clip.length(), float(c.seconds) * 100.0f / float(c.percent), 1e-3);
        auto* src = lb::create_object("music")->add<lb::AudioSource>();
        src->set_clip(clip);
        src->play();
        app.frames(20);   // past the resampler's start
        long crossings = 0;
        size_t samples = 0;
        float last = 0;
        for (int k = 0; k < 30; ++k) {
            app.frame();
            const auto a = app.last_audio();
            for (size_t i = 0; i + 1 < a.size(); i += 2, ++samples) {
                if ((last < 0) != (a[i] < 0)) ++crossings;
                last = a[i];
            }
        }
        const double heard_hz = double(crossings) / 2.0 / (double(samples) / 44100.0);
        EXPECT_NEAR(heard_hz / tone_hz, c.percent / 100.0, 0.02);
        EXPECT_NEAR(src->time(), 49.0f / 60.0f, 2e-3);   // the clock counts the seconds as heard
        lb::destroy(&src->object());
        app.frame();
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
