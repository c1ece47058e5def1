/*
 * Builds charts and a headless app around one silent song, then plays it frame by frame for the
 * match tests. SetUp() writes the content folder and installs the scripted services, and build()
 * or build_story() loads the song as scene 6 and looks up its controllers. After that start()
 * waits out the countdown, run_to_music() moves to a point in the song, and the key helpers press
 * lanes. The controller pointers belong to the scene loaded last, so a test has to build before it
 * uses them and build again after a new SetUp().
 */
#include "song_rig.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <vector>

#include "ads/admob_manager.h"
#include "ads/ironsource_placements.h"
#include "platform/ui.h"

namespace fs = std::filesystem;

// All notes of a chart share one speed; only lane, delay and hold differ.
std::shared_ptr<Music_Story> chart(std::initializer_list<N> notes, float speed) {
    auto c = std::make_shared<Music_Story>();
    for (const N& n : notes) c->notes.push_back({n.lane, n.delay, speed, n.hold});
    return c;
}

// Lanes go round 1, 2, 3, 4: spread(3, 30, 1) gives lane 1 at 30 s, lane 2 at 31 s and lane 3 at
// 32 s.
std::shared_ptr<Music_Story> spread(int count, float first, float gap) {
    auto c = std::make_shared<Music_Story>();
    for (int i = 0; i < count; ++i) c->notes.push_back({1 + i % 4, first + gap * float(i), 20, 0});
    return c;
}

namespace {
// Low byte first, as WAV requires, whatever the byte order of the machine.
void put16(std::ofstream& f, uint16_t v) { f.put(char(v & 0xff)); f.put(char(v >> 8)); }
void put32(std::ofstream& f, uint32_t v) { put16(f, uint16_t(v & 0xffff)); put16(f, uint16_t(v >> 16)); }

// Silence is enough: the chart clock is the playback position.
void write_silence(const fs::path& p, float seconds) {
    // Forty seconds make 320000 frames of two bytes. The RIFF size adds 36 to that for the header
    // bytes that follow the size field.
    const uint32_t rate = 8000, frames = uint32_t(seconds * float(rate));
    std::ofstream f(p, std::ios::binary);
    f.write("RIFF", 4); put32(f, 36 + frames * 2); f.write("WAVE", 4);
    // A 16 byte format block: PCM, one channel, the rate, bytes per second, then 2 bytes per frame
    // and 16 bits per sample.
    f.write("fmt ", 4); put32(f, 16); put16(f, 1); put16(f, 1); put32(f, rate); put32(f, rate * 2);
    put16(f, 2); put16(f, 16);
    f.write("data", 4); put32(f, frames * 2);
    std::vector<char> zeros(size_t(frames) * 2, 0);
    f.write(zeros.data(), std::streamsize(zeros.size()));
}
}  // namespace

void SongRig::SetUp() {
    // A table's test is named "Test/Case": one folder, not two.
    std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(test.begin(), test.end(), '/', '_');
    dir = fs::temp_directory_path() /
          ("lb_match_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" + test);
    // Clears what an interrupted run may have left under the same name.
    fs::remove_all(dir);
    fs::create_directories(dir / "songs/t");
    write_silence(dir / "songs/t/music.wav", 40);
    lb::headless::Options o;
    o.content_dir = dir;
    app = std::make_unique<lb::headless::App>(o);
    services = std::make_unique<lb::headless::ScriptedServices>();
    services->install();
    std::vector<lb::SceneDef> list;
    // Empty scenes, so that leaving the song for 4 (won) or 5 (lost) has somewhere to go.
    for (int i = 0; i < 12; ++i) list.push_back({"stub_" + std::to_string(i), {}, [] {}});
    app->set_build_list(std::move(list));
}

void SongRig::TearDown() {
    // The time scale is global, and a test that ends while paused would leave it at 0 for the next
    // one.
    lb::Time::set_scale(1);
    services->uninstall();
    services.reset();
    app.reset();
    // Last, once the app that reads from the folder is gone.
    fs::remove_all(dir);
}

void SongRig::make_state() {
    // Keeps the state a test has already set up before calling build().
    if (gc) return;
    gc = lb::create_object("Game_Counter")->add<Game_Counter>();
    gc->is_FreePlay_Mode = true;
    lb::Object* m = lb::create_object("Music_Controller");
    auto* src = m->add<lb::AudioSource>();
    mc = m->add<Music_Controller>();
    mc->musicSource = src;
    mc->Note_Miss_Sound.resize(3);
    mc->Intro_Sounds.resize(4);
    lb::create_object("Admob_Manager")->add<Admob_Manager>();
    lb::create_object("IronSource_Placements")->add<IronSource_Placements>();
}

void SongRig::build(std::shared_ptr<Music_Story> player, std::shared_ptr<Music_Story> opponent, bool /*trace*/) {
    build_story({{std::move(player), std::move(opponent)}});
}

void SongRig::build_story(std::vector<std::pair<std::shared_ptr<Music_Story>, std::shared_ptr<Music_Story>>> tracks) {
    make_state();
    lb::SongContent c;
    c.name = "Test_Song";
    c.title = "Test";
    // One track is a free song; more than one makes it a story level.
    c.story = tracks.size() > 1;
    c.key = 't';   // a char: GCC 12 warns wrongly on a one-letter literal assigned here
    for (auto& t : tracks) c.tracks.push_back({std::move(t.first), std::move(t.second), "songs/t/music.wav"});
    // Loaded like the game loads it, so every set-up sees the finished scene.
    std::vector<lb::SceneDef> list;
    // The whole list is set again with the song in slot 6. The loader captures the content by
    // value, because it also has to work after this function has returned.
    for (int i = 0; i < 12; ++i) list.push_back({"stub_" + std::to_string(i), {}, [] {}});
    list[6] = {"Test_Song", {"songs/t/music.wav"}, [c] { lb::build_song_scene(c); }};
    app->set_build_list(std::move(list));
    app->load(6);
    // One frame completes the load; before it the lookups below would not find the song's objects.
    app->frame();
    gb = lb::find_object_of_type<Game_Behaviour>();
    sched = lb::find_object_of_type<Arrow_Mouving_Controller>();
    enemy = lb::find_object_of_type<Read_Character_Story>();
    ui = lb::find_object_of_type<Game_Ui_Controller>();
    page = gb ? lb::find_object_of_type<Resume_Page_Controller>() : nullptr;
    fx = lb::find_object_of_type<Arrows_Effects_Controller>();
    cam = lb::find_object_of_type<Camera_Controller>();
    song = gb ? gb->level_SoundClip.get() : nullptr;
    ASSERT_TRUE(gb && sched && enemy && ui && fx && cam && song);
    // The pause page is inactive, so look it up through the lane input.
    page = ui->Pause_Page.get();
    ASSERT_TRUE(page);
}

void SongRig::start() {
    // At most 600 frames, ten seconds, so a countdown that never ends fails the check below
    // instead of hanging.
    for (int i = 0; i < 600 && !gb->game_start; ++i) app->frame();
    ASSERT_TRUE(gb->game_start);
}

void SongRig::run_to_music(float seconds) {
    // Gives up after 3600 frames without failing, for instance when the song is paused. Otherwise
    // it stops at the first frame at or past the time, so it can overshoot by up to a frame.
    for (int i = 0; i < 60 * 60 && song->time() < seconds; ++i) app->frame();
}

// Lanes count from 1, and the lane keys have to follow one another in the enum.
static lb::Key lane_key(int lane) { return lb::Key(int(lb::Key::Lane1) + lane - 1); }
void SongRig::key_down(int lane) { app->key_down(lane_key(lane)); app->frame(); }
void SongRig::key_up(int lane) { app->key_up(lane_key(lane)); app->frame(); }
void SongRig::tap(int lane) { key_down(lane); key_up(lane); }

std::string label(std::string_view object_name) {
    lb::Object* o = lb::find_object(object_name);
    auto* t = o ? o->get<lb::Text>() : nullptr;
    // A missing object or text gives a marker that differs from an empty label, so a comparison
    // fails readably.
    return t ? t->text() : std::string("<none>");
}
