// Music_Controller: the menu-music state machine, one-shots over the source,
// the one controller per run, and its app-wide duties.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "headless/app.h"
#include "headless/scripted_services.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/time.h"
#include "platform/trace.h"
#include "state/music_controller.h"

namespace {

namespace fs = std::filesystem;

// Writes a quiet mono 16-bit sine. The frame count is the duration times 44100, so 6 seconds give
// 264600 samples. libsndfile needs rate, channels and format filled in before it opens a file for
// writing.
void write_tone(const fs::path& file, double seconds) {
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(file.c_str(), SFM_WRITE, &info);
    // ASSERT_NE returns from the enclosing function, which is why this helper is void. A failure
    // ends this helper but not its caller.
    ASSERT_NE(f, nullptr) << file;
    std::vector<float> s(size_t(seconds * 44100));
    for (size_t i = 0; i < s.size(); ++i) s[i] = 0.2f * std::sin(float(i) * 0.03f);
    sf_writef_float(f, s.data(), sf_count_t(s.size()));
    sf_close(f);
}

// Every sound started, by clip name, in order.
struct SoundLog : lb::trace::Sink {
    std::vector<std::string> clips;
    void event(std::string_view ev, std::initializer_list<lb::trace::Field> fields) override {
        // Other trace events are ignored. The clip name is copied into a string, so the log does
        // not depend on the event's own data.
        if (ev != "sound") return;
        for (const auto& f : fields)
            if (f.key == "clip") clips.emplace_back(f.s);
    }
};

// A content folder with a long menu theme and short sounds.
class MusicTest : public ::testing::Test {
protected:
    // Shared by the whole suite so that the tones are written once. The process id in the name
    // keeps test processes that run side by side out of each other's folder.
    static fs::path dir;
    static void SetUpTestSuite() {
        dir = fs::temp_directory_path() / ("lb_music_" + std::to_string(::getpid()));
        fs::create_directories(dir / "sound");
        fs::create_directories(dir / "music");
        // The tests rely on these lengths: the win sound must outlast the 2.5 seconds of a
        // state-machine case, and both long sounds must be short enough to run past their end in
        // the looping test.
        write_tone(dir / "music/menu.wav", 20);
        write_tone(dir / "sound/win.wav", 6);
        for (const char* n : {"click", "miss1", "miss2", "miss3", "miss4", "count3", "count2", "count1", "go"})
            write_tone(dir / "sound" / (std::string(n) + ".wav"), 0.3);
    }
    static void TearDownTestSuite() { fs::remove_all(dir); }

    // The sinks are locals of the test bodies and are gone by now, so the trace must not keep
    // pointing at one.
    void TearDown() override { lb::trace::set_sink(nullptr); }

    // The controller as a scene holds it: its own source playing the theme
    // by itself. Made outside a scene build, the source is started here.
    static Music_Controller* make_controller(bool in_scene_build = false) {
        // Pass true when calling from a scene's build function: play_on_awake then starts the
        // theme, and starting it here as well would be a second start. The intro clips are in
        // countdown order, so index 0 is count3 and index 3 is go.
        auto* o = lb::create_object("Music_Controller");
        auto* src = o->add<lb::AudioSource>();
        src->set_clip(lb::audio_clip("music/menu.wav"));
        src->loop = true;
        src->play_on_awake = true;
        auto* mc = o->add<Music_Controller>();
        mc->musicSource = src;
        mc->Game_Music = lb::audio_clip("music/menu.wav");
        mc->Click_Sound = lb::audio_clip("sound/click.wav");
        mc->Game_Won_Sound = lb::audio_clip("sound/win.wav");
        for (const char* n : {"miss1", "miss2", "miss3", "miss4"})
            mc->Note_Miss_Sound.push_back(lb::audio_clip(std::string("sound/") + n + ".wav"));
        for (const char* n : {"count3", "count2", "count1", "go"})
            mc->Intro_Sounds.push_back(lb::audio_clip(std::string("sound/") + n + ".wav"));
        if (!in_scene_build) src->play();
        return mc;
    }
};
fs::path MusicTest::dir;

enum class State { A, B, C, D };
enum class Op { Default, Stop, Won };

// Folds the two flags into one letter. In the table below, A and B go with the theme as the
// current clip and C and D with the win sound. The flags do not say whether the source is
// sounding: B is reached by stopping it, yet also from D by restarting the theme.
State state_of(const Music_Controller& mc) {
    if (mc.music_playing) return mc.music_stoped ? State::B : State::A;
    return mc.music_stoped ? State::D : State::C;
}

TEST_F(MusicTest, StateMachineTransitions) {
    // What the source does: keeps going, stops, or starts `clip` from 0.
    enum class Source { Untouched, Stopped, Restarted };
    struct Case {
        State from;
        Op op;
        State to;
        Source source;
        const char* clip;   // the source's clip afterwards
    };
    // Four states times three calls. Stop_Music only raises music_stoped, and play_Game_Won only
    // lowers music_playing. play_Default_Music does nothing in A and otherwise restarts the theme,
    // but from D it reaches only B because music_stoped stays up, so one more call is needed to
    // get to A.
    const Case cases[] = {
        {State::A, Op::Default, State::A, Source::Untouched, "music/menu.wav"},
        {State::A, Op::Stop, State::B, Source::Stopped, "music/menu.wav"},
        {State::A, Op::Won, State::C, Source::Restarted, "sound/win.wav"},
        {State::B, Op::Default, State::A, Source::Restarted, "music/menu.wav"},
        {State::B, Op::Stop, State::B, Source::Stopped, "music/menu.wav"},
        {State::B, Op::Won, State::D, Source::Restarted, "sound/win.wav"},
        {State::C, Op::Default, State::A, Source::Restarted, "music/menu.wav"},
        {State::C, Op::Stop, State::D, Source::Stopped, "sound/win.wav"},
        {State::C, Op::Won, State::C, Source::Restarted, "sound/win.wav"},
        {State::D, Op::Default, State::B, Source::Restarted, "music/menu.wav"},
        {State::D, Op::Stop, State::D, Source::Stopped, "sound/win.wav"},
        {State::D, Op::Won, State::D, Source::Restarted, "sound/win.wav"},
    };
    // How each state is reached in play.
    const std::map<State, std::vector<Op>> paths = {
        {State::A, {}}, {State::B, {Op::Stop}}, {State::C, {Op::Won}}, {State::D, {Op::Stop, Op::Won}}};
    auto apply = [](Music_Controller* mc, Op op) {
        switch (op) {
            case Op::Default: mc->play_Default_Music(); break;
            case Op::Stop: mc->Stop_Music(); break;
            case Op::Won: mc->play_Game_Won(); break;
        }
    };
    for (const Case& c : cases) {
        // A new app for each row, so that no flag or playing sound carries over from the row
        // before.
        lb::headless::App app({.content_dir = dir});
        Music_Controller* mc = make_controller();
        app.frame();
        for (Op op : paths.at(c.from)) apply(mc, op);
        // Moves the position well away from 0, so a restart can be told from a sound that simply
        // went on. It is shorter than the win sound, which is therefore still playing.
        app.run(2.0);   // whatever plays is 2 s in
        const std::string what = std::string("from ") + "ABCD"[int(c.from)] + " op " + std::to_string(int(c.op));
        // Makes sure that the path really led to the starting state; otherwise the row would test
        // another transition.
        ASSERT_EQ(state_of(*mc), c.from) << what;
        const bool was_playing = mc->musicSource->is_playing();
        const float before = mc->get_time();

        apply(mc, c.op);
        EXPECT_EQ(state_of(*mc), c.to) << what;
        EXPECT_EQ(mc->musicSource->clip().name(), c.clip) << what;
        switch (c.source) {
            case Source::Untouched:
                EXPECT_EQ(mc->musicSource->is_playing(), was_playing) << what;
                EXPECT_FLOAT_EQ(mc->get_time(), before) << what;
                break;
            case Source::Stopped:
                EXPECT_FALSE(mc->musicSource->is_playing()) << what;
                break;
            case Source::Restarted:
                EXPECT_TRUE(mc->musicSource->is_playing()) << what;
                EXPECT_FLOAT_EQ(mc->get_time(), 0.0f) << what;
                break;
        }
        // Shows that the source is really advancing. A restarted clip should read about 0.5, and
        // the untouched theme about half a second more than before. Stopped rows are left out
        // because their position has no set value here.
        app.run(0.5);
        if (c.source != Source::Stopped) {
            EXPECT_TRUE(mc->musicSource->is_playing()) << what;
            EXPECT_NEAR(mc->get_time(), c.source == Source::Restarted ? 0.5f : before + 0.5f, 0.02f) << what;
        }
    }
}

TEST_F(MusicTest, UsualCycleThroughAWonMatch) {
    lb::headless::App app({.content_dir = dir});
    Music_Controller* mc = make_controller();
    app.frame();
    app.run(1.0);
    ASSERT_TRUE(mc->musicSource->is_playing());   // the source starts the theme itself

    // Start screen, then free play: the theme runs on.
    mc->play_Default_Music();
    app.run(1.0);
    mc->play_Default_Music();
    // Both calls found the theme running in state A and left it alone, so the two runs of one
    // second add up.
    EXPECT_NEAR(mc->get_time(), 2.0f, 0.05f);

    // Stopping and then winning leads through B to D, the state in which the next menu screen
    // finds the controller.
    mc->Stop_Music();       // countdown
    app.run(3.0);
    mc->play_Game_Won();    // won
    app.run(2.0);           // win screen
    EXPECT_EQ(mc->musicSource->clip().name(), "sound/win.wav");

    // The three calls that follow go from D to B, from B to A and then stay in A, which is why the
    // first two restart the theme and the third lets it reach 1.5 seconds.
    mc->play_Default_Music();   // first menu screen: theme from its start
    EXPECT_EQ(mc->musicSource->clip().name(), "music/menu.wav");
    EXPECT_FLOAT_EQ(mc->get_time(), 0.0f);
    app.run(1.5);
    mc->play_Default_Music();   // second: from its start once more
    EXPECT_FLOAT_EQ(mc->get_time(), 0.0f);
    app.run(1.5);
    mc->play_Default_Music();   // third: left running
    EXPECT_NEAR(mc->get_time(), 1.5f, 0.05f);
    EXPECT_EQ(state_of(*mc), State::A);
}

// A win screen left open must not repeat the win sound; the theme that
// follows loops again.
TEST_F(MusicTest, WinSoundPlaysOnceAndOnlyTheThemeLoops) {
    lb::headless::App app({.content_dir = dir});
    Music_Controller* mc = make_controller();
    app.frame();
    // Stops first, as a real match does, so the win sound starts from a source that was already
    // silent.
    mc->Stop_Music();
    mc->play_Game_Won();
    // 5 seconds is still inside the 6-second sound and 8 is past it, so a looping source would be
    // heard in the second check.
    app.run(5.0);
    EXPECT_TRUE(mc->musicSource->is_playing());
    app.run(3.0);   // past the 6 s sound
    EXPECT_FALSE(mc->musicSource->is_playing()) << "the win sound started again";
    mc->play_Default_Music();
    app.run(25.0);  // past the 20 s theme
    EXPECT_TRUE(mc->musicSource->is_playing());
    // 25 seconds of a 20-second theme leave it 5 seconds into its second round, which also shows
    // that looping was switched back on.
    EXPECT_NEAR(mc->get_time(), 5.0f, 0.1f);
}

TEST_F(MusicTest, OneShotsLayerOverTheSourceEvenWhenStopped) {
    lb::headless::App app({.content_dir = dir});
    Music_Controller* mc = make_controller();
    app.frame();
    app.run(1.0);
    // Attached after the theme has started, so the log holds just the sounds asked for below.
    SoundLog sounds;
    lb::trace::set_sink(&sounds);

    mc->play_Click_Effect();
    for (int i = 0; i < 4; ++i) mc->play_Intro_Sounds(i);
    EXPECT_EQ(sounds.clips, (std::vector<std::string>{"sound/click.wav", "sound/count3.wav", "sound/count2.wav",
                                                      "sound/count1.wav", "sound/go.wav"}));
    // The theme was not disturbed.
    EXPECT_EQ(mc->musicSource->clip().name(), "music/menu.wav");
    // No frame has run since the one-second mark, so any real change in position would come from
    // the one-shots.
    EXPECT_NEAR(mc->get_time(), 1.0f, 0.05f);

    // With the source stopped, the two effects must still be started, and they must not set the
    // source going again.
    mc->Stop_Music();
    sounds.clips.clear();
    mc->play_Click_Effect();
    mc->play_Note_Miss();
    EXPECT_EQ(sounds.clips.size(), 2u);
    EXPECT_FALSE(mc->musicSource->is_playing());
    EXPECT_TRUE(app.error_log().empty());
}

TEST_F(MusicTest, NoteMissPicksAmongTheFirstThreeOnly) {
    lb::headless::App app({.content_dir = dir});
    Music_Controller* mc = make_controller();   // four clips: the fourth is never used
    app.frame();
    SoundLog sounds;
    lb::trace::set_sink(&sounds);
    // 300 draws over three clips average 100 each. The bound of 50 below is loose enough for
    // chance but would catch a clip that is strongly favoured or missed.
    for (int i = 0; i < 300; ++i) mc->play_Note_Miss();
    std::map<std::string, int> seen;
    for (const auto& c : sounds.clips) ++seen[c];
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen.count("sound/miss4.wav"), 0u);
    for (const auto& [clip, n] : seen) EXPECT_GT(n, 50) << clip;   // roughly uniform
}

TEST_F(MusicTest, MissingSoundsAreReportedNotRead) {
    lb::headless::App app({.content_dir = dir});
    Music_Controller* mc = make_controller();
    app.frame();
    // The draw still covers three indices, so index 2 now falls past the end of the list. With
    // even odds the chance that 50 draws all avoid it is (2/3)^50, about two in a billion.
    mc->Note_Miss_Sound.resize(2);
    for (int i = 0; i < 50; ++i) mc->play_Note_Miss();   // some draws hit the missing third
    EXPECT_FALSE(app.error_log().empty());
    EXPECT_NE(app.error_log()[0].find("Note_Miss_Sound"), std::string::npos) << app.error_log()[0];
    app.clear_logs();
    // Four intro clips make 0 to 3 valid. 4 and -1 sit just outside either end, and each must log
    // one line.
    mc->play_Intro_Sounds(4);
    mc->play_Intro_Sounds(-1);
    ASSERT_EQ(app.error_log().size(), 2u);
    EXPECT_NE(app.error_log()[0].find("Intro_Sounds"), std::string::npos) << app.error_log()[0];
}

TEST_F(MusicTest, OneControllerPerRunAndItsMusicPlaysOn) {
    lb::headless::App app({.content_dir = dir});
    lb::headless::ScriptedServices services;
    // Installed before the first load because the controller initialises the ads as it starts, and
    // the scripted service has to be there to count the call.
    services.install();
    app.set_build_list(
        {{"loading", {}, [] { make_controller(true); }}, {"start", {}, [] { make_controller(true); }}});
    app.load(0);
    app.frame();
    Music_Controller* first = Music_Controller::Instance();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(lb::Time::target_frame_rate(), 60);
    EXPECT_EQ(services.ads.initialize_calls(), 1);
    app.run(1.0);

    // Both scenes build a controller with its own source, so each load brings a rival. The source
    // count shows that the whole extra object goes; a leftover source would play a second theme
    // over the first.
    for (int scene : {1, 0, 1}) {
        app.load(scene);
        app.frame();
        EXPECT_EQ(Music_Controller::Instance(), first);
        ASSERT_EQ(lb::find_objects_of_type<Music_Controller>().size(), 1u);
        EXPECT_EQ(lb::find_objects_of_type<lb::AudioSource>().size(), 1u);
    }
    // The theme was never restarted.
    EXPECT_TRUE(first->musicSource->is_playing());
    // Three rounds of a load and a frame are counted as six frames at 60 per second, so the
    // position should be near 1.1 seconds. A restart would put it close to 0.
    EXPECT_NEAR(first->get_time(), 1.0f + 6.0f / 60.0f, 0.05f);
    // The later copies must go without repeating the app-wide set-up, so the count from the first
    // start still stands.
    EXPECT_EQ(services.ads.initialize_calls(), 1);
}

TEST_F(MusicTest, BackKeyDoesNothingOffAndroid) {
    lb::headless::App app({.content_dir = dir});
    make_controller();
    app.frame();
    // The key stays down for half a second of frames, so a handler that polls it would have had
    // ample chance to react.
    app.key_down(lb::Key::Escape);
    app.run(0.5);
    EXPECT_FALSE(app.quit_requested());
}

}  // namespace
