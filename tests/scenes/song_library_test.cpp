// The songs folder as free play lists it: every folder a row (the broken
// ones with why), each song at every difficulty its file has under keys
// that keep the saves made before, music measured from its ends, and the
// index that lets a later launch read no music at all.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "engine/audio_file.h"
#include "engine/audio_probe.h"
#include "engine/content_files.h"
#include "scenes/song_library.h"

namespace fs = std::filesystem;

namespace {

// Two phrases with a bar of rest between, inside the 25 s test music; one
// chart per difficulty name given.
std::string sm_file(const std::vector<std::string>& difficulties) {
    std::string s = "#TITLE:Tiny;\n#ARTIST:Us;\n#MUSIC:tiny.ogg;\n#SAMPLESTART:4.5;\n#SAMPLELENGTH:8;\n#BPMS:0=120;\n";
    for (const std::string& d : difficulties)
        s += "#NOTES:dance-single::" + d + ":4::\n0000\n,\n0000\n,\n1000\n0100\n0010\n0001\n,\n0000\n,\n1000\n0001\n0000\n0000\n;\n";
    return s;
}

class SongLibraryTest : public ::testing::Test {
protected:
    fs::path dir, songs;
    void SetUp() override {
        dir = fs::temp_directory_path() / ("lb_library_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        songs = dir / "songs";
        fs::create_directories(songs);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    void add(const std::string& folder, const std::vector<std::string>& difficulties = {"Medium"}) {
        fs::create_directories(songs / folder);
        std::ofstream(songs / folder / "tiny.sm") << sm_file(difficulties);
        fs::copy_file(fs::path(LB_TEST_CONTENT) / "songs/tick/music.wav", songs / folder / "tiny.ogg");
    }
    std::vector<lb::ImportedSong> scan(lb::LibraryScan how = lb::LibraryScan::Now, const fs::path& index = {}) {
        lb::SongLibrary library;
        library.open(songs, index, how);
        library.finish();
        return library.songs();
    }
};

TEST_F(SongLibraryTest, EveryFolderIsARowInNameOrderTheBrokenOnesWithWhy) {
    add("b_song");
    add("a_copy");
    fs::create_directories(songs / "c_empty");
    fs::create_directories(songs / "d_link");
    std::ofstream(dir / "outside.sm") << "#BPMS:0=120;\n";
    fs::create_symlink(dir / "outside.sm", songs / "d_link" / "song.sm");
    fs::create_symlink(songs / "e_loop", songs / "e_loop");   // a link to itself
    std::ofstream(songs / "readme.txt") << "not a song\n";

    const std::vector<lb::ImportedSong> s = scan();
    ASSERT_EQ(s.size(), 5u);
    const std::vector<std::string> folders = {s[0].folder, s[1].folder, s[2].folder, s[3].folder, s[4].folder};
    EXPECT_EQ(folders, (std::vector<std::string>{"a_copy", "b_song", "c_empty", "d_link", "e_loop"}));
    for (int i : {0, 1}) {
        ASSERT_TRUE(s[i].playable()) << s[i].problem;
        EXPECT_EQ(s[i].title, "Tiny");
        EXPECT_EQ(s[i].artist, "Us");
        EXPECT_EQ(s[i].music, "imported/" + s[i].folder + "/tiny.ogg");
        EXPECT_NEAR(s[i].length, 25.0, 0.01);
        EXPECT_FLOAT_EQ(s[i].bpm, 120);
        EXPECT_DOUBLE_EQ(s[i].preview_start, 4.5);
        EXPECT_DOUBLE_EQ(s[i].preview_length, 8);
    }
    // The same chart in two folders: two keys.
    EXPECT_NE(s[0].charts[0].save_key, s[1].charts[0].save_key);
    EXPECT_EQ(s[2].problem, "imported/c_empty: no .sm, .ssc or .osu chart in it, nor a song.json");
    EXPECT_EQ(s[3].problem.rfind("imported/d_link/song.sm: ", 0), 0u) << s[3].problem;
    EXPECT_EQ(s[4].problem, "imported/e_loop: a link that cannot be followed (it loops)");
    EXPECT_EQ(lb::song_list_line(s[4]), "e_loop: cannot play: " + s[4].problem);
    EXPECT_EQ(lb::song_list_line(s[0]), "a_copy: Tiny - Us | NORMAL | 0:25 | 120 BPM");
}

// Our three difficulties from the file's names, each chart saving under a
// key of its own ("imported:<folder>:<16 hex digits>").
TEST_F(SongLibraryTest, DifficultiesFromTheFileEachWithItsOwnKey) {
    struct Case {
        std::vector<std::string> file;
        std::vector<std::string> ours;   // what each chart offered is called
    };
    const std::vector<Case> cases = {
        {{"Beginner", "Medium", "Challenge"}, {"EASY", "NORMAL", "HARD"}},
        {{"Hard"}, {"NORMAL"}},
        {{"Medium", "Hard"}, {"EASY", "HARD"}},
        {{"Easy", "Hard"}, {"EASY", "HARD"}},
    };
    // imported:song: and 16 hex digits
    auto is_key = [](const std::string& k) {
        const std::string prefix = "imported:song:";
        return k.size() == prefix.size() + 16 && k.compare(0, prefix.size(), prefix) == 0 &&
               k.find_first_not_of("0123456789abcdef", prefix.size()) == std::string::npos;
    };
    for (const Case& c : cases) {
        fs::remove_all(songs);
        add("song", c.file);
        const std::vector<lb::ImportedSong> s = scan();
        ASSERT_EQ(s.size(), 1u);
        ASSERT_TRUE(s[0].playable()) << s[0].problem;
        std::vector<std::string> slots, keys;
        for (const auto& ch : s[0].charts) slots.push_back(ch.slot), keys.push_back(ch.save_key);
        EXPECT_EQ(slots, c.ours) << c.file.front();
        for (const std::string& k : keys) EXPECT_TRUE(is_key(k)) << k;
        std::sort(keys.begin(), keys.end());
        EXPECT_EQ(std::unique(keys.begin(), keys.end()), keys.end()) << "two charts share a key";
    }
}

// A second launch reads no music: with the music's bytes wiped (size and
// time kept), the index still lists the song as it was; a chart edited
// since is read again, and a damaged index is only a cache.
TEST_F(SongLibraryTest, TheIndexSparesTheMusicUntilAFileChanges) {
    add("song", {"Easy", "Hard"});
    const fs::path index = dir / "songs-index.txt";
    const std::vector<lb::ImportedSong> first = scan(lb::LibraryScan::Now, index);
    ASSERT_TRUE(fs::exists(index));
    ASSERT_TRUE(first[0].playable());

    const fs::path music = songs / "song" / "tiny.ogg";
    const auto when = fs::last_write_time(music);
    const std::string good = [&] { std::ifstream in(music, std::ios::binary); return std::string(std::istreambuf_iterator<char>(in), {}); }();
    std::ofstream(music, std::ios::binary | std::ios::trunc) << std::string(good.size(), '\0');
    fs::last_write_time(music, when);
    std::vector<lb::ImportedSong> again = scan(lb::LibraryScan::Now, index);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_TRUE(again[0].playable()) << again[0].problem;
    EXPECT_EQ(again[0].length, first[0].length);
    EXPECT_EQ(again[0].charts.size(), 2u);

    std::ofstream(songs / "song" / "tiny.sm", std::ios::app) << "// edited\n";
    again = scan(lb::LibraryScan::Now, index);
    EXPECT_FALSE(again[0].playable());
    EXPECT_NE(again[0].problem.find("tiny.ogg: cannot be played"), std::string::npos) << again[0].problem;

    std::ofstream(music, std::ios::binary | std::ios::trunc) << good;
    std::ofstream(index) << "{\"version\":1,\"songs\":{\"song\":{\"files\":7}}}";
    again = scan(lb::LibraryScan::Now, index);
    EXPECT_TRUE(again[0].playable()) << again[0].problem;
}

// What the index keeps reads back the same, whatever the names hold; any
// damage gives an empty index (every folder is read again), never a song
// made of half a line.
TEST(SongIndex, ReadsBackWhatWasWrittenAndDropsAnyDamage) {
    const fs::path file = fs::temp_directory_path() / ("lb_index_" + std::to_string(::getpid()) + ".txt");
    lb::SongIndex index;
    lb::IndexEntry& e = index["odd\tname\\x\n2"];
    e.stamp.files = {{"a.sm", 1234, 1798917413147559486}, {"tab\there.ogg", 0, -5}};
    lb::ImportedSong& s = e.song;
    s.folder = "odd\tname\\x\n2";
    s.title = "Ünïcode \\t title";
    s.artist = "";
    s.music = "imported/" + s.folder + "/tab\there.ogg";
    s.length = 123.456789012345;
    s.bpm = 171.5f;
    s.preview_start = -1;
    s.preview_length = 0.25;
    s.charts = {{"EASY", "Beginner", 2, 0, "imported:k:0011223344556677", 312.5f, 3.0999999046325684, 41, ""},
                {"HARD", "Edit#2", 12, 3, "imported:k:8899aabbccddeeff", 400, 0, 900,
                 "ignored: 4 mines; changed: 2 rolls as holds"}};
    lb::IndexEntry& broken = index["broken"];
    broken.song.folder = broken.song.title = "broken";
    broken.song.problem = "imported/broken/x.sm: line 4: row \"00X0\" is not a row of notes";
    std::string error;
    ASSERT_TRUE(lb::write_song_index(file, index, error)) << error;

    const lb::SongIndex back = lb::read_song_index(file);
    ASSERT_EQ(back.size(), 2u);
    for (const auto& [folder, want] : index) {
        SCOPED_TRACE(folder);
        ASSERT_EQ(back.count(folder), 1u);
        const lb::IndexEntry& got = back.at(folder);
        EXPECT_EQ(got.stamp, want.stamp);
        const lb::ImportedSong &a = got.song, &b = want.song;
        EXPECT_EQ(a.folder, b.folder);
        EXPECT_EQ(a.title, b.title);
        EXPECT_EQ(a.artist, b.artist);
        EXPECT_EQ(a.music, b.music);
        EXPECT_EQ(a.length, b.length);
        EXPECT_EQ(a.bpm, b.bpm);
        EXPECT_EQ(a.preview_start, b.preview_start);
        EXPECT_EQ(a.preview_length, b.preview_length);
        EXPECT_EQ(a.problem, b.problem);
        ASSERT_EQ(a.charts.size(), b.charts.size());
        for (size_t i = 0; i < a.charts.size(); ++i) {
            const lb::LibraryChart &x = a.charts[i], &y = b.charts[i];
            EXPECT_EQ(std::tie(x.slot, x.name, x.meter, x.offer, x.save_key, x.level_speed, x.lead_in, x.notes, x.changes),
                      std::tie(y.slot, y.name, y.meter, y.offer, y.save_key, y.level_speed, y.lead_in, y.notes, y.changes));
        }
    }

    const std::string good = [&] { std::ifstream in(file, std::ios::binary); return std::string(std::istreambuf_iterator<char>(in), {}); }();
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string t = good;
        const size_t at = t.find(from);
        return at == std::string::npos ? std::string("no ") + from : t.replace(at, from.size(), to);
    };
    const struct { const char* name; std::string text; } damaged[] = {
        {"cut inside a line", good.substr(0, good.size() - 5)},
        {"an older form", replaced("index 4", "index 3")},
        {"the older JSON file", "{\"version\":3,\"songs\":{}}\n"},
        {"an escape never written", replaced("\\t", "\\q")},
        {"a number that is not one", replaced("\t1234\t", "\t12x4\t")},
        {"a field too few", replaced("\t41\t", "\t")},
        {"a file line before any song", replaced("song\t", "file\tx\t1\t2\nsong\t")},
        {"music outside its folder", replaced("imported/odd", "imported/other")},
        {"an empty file", ""},
    };
    for (const auto& d : damaged) {
        SCOPED_TRACE(d.name);
        ASSERT_NE(d.text.rfind("no ", 0), 0u) << d.text;
        std::ofstream(file, std::ios::binary | std::ios::trunc) << d.text;
        EXPECT_TRUE(lb::read_song_index(file).empty());
    }
    fs::remove(file);
}

// What the conversion left out or changed is kept per difficulty, through
// the index, and listed in lanebeat-import's words; a chart played as
// written says nothing.
TEST_F(SongLibraryTest, EachDifficultyKeepsItsConversionSummary) {
    add("song", {"Easy", "Hard"});
    // The Hard chart gets two mines and a roll in its first phrase.
    std::string sm = sm_file({"Easy"});
    sm += "#NOTES:dance-single::Hard:4::\n0000\n,\n0000\n,\n4000\n0M00\n00M0\n3001\n,\n0000\n,\n1000\n0001\n0000\n0000\n;\n";
    std::ofstream(songs / "song" / "tiny.sm", std::ios::trunc) << sm;
    const fs::path index = dir / "songs-index.txt";
    for (const char* pass : {"scanned", "from the index"}) {
        SCOPED_TRACE(pass);
        const std::vector<lb::ImportedSong> s = scan(lb::LibraryScan::Now, index);
        ASSERT_EQ(s.size(), 1u);
        ASSERT_EQ(s[0].charts.size(), 2u) << s[0].problem;
        EXPECT_EQ(s[0].charts[0].changes, "");
        EXPECT_EQ(s[0].charts[1].changes, "ignored: 2 mines; changed: 1 roll as a hold");
        EXPECT_EQ(lb::song_list_line(s[0]),
                  "song: Tiny - Us | EASY HARD | 0:25 | 120 BPM | HARD ignored: 2 mines; changed: 1 roll as a hold");
    }
}

// The worker thread and the per-frame steps find what the one-go scan finds.
TEST_F(SongLibraryTest, EveryWayOfScanningFindsTheSameSongs) {
    for (int i = 0; i < 12; ++i) add("song_" + std::to_string(100 + i), {"Easy", "Medium", "Hard"});
    const std::vector<lb::ImportedSong> now = scan();
    for (lb::LibraryScan how : {lb::LibraryScan::Background, lb::LibraryScan::Steps}) {
        lb::SongLibrary library;
        library.open(songs, {}, how);
        // Frames of a few milliseconds, as the menus run beside the scan.
        for (int frames = 0; library.scanning() && frames < 20000; ++frames) {
            library.poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        library.poll();
        ASSERT_EQ(library.songs().size(), now.size()) << int(how);
        for (size_t k = 0; k < now.size(); ++k) {
            EXPECT_EQ(library.songs()[k].folder, now[k].folder);
            EXPECT_EQ(library.songs()[k].charts.size(), 3u);
            EXPECT_EQ(library.picked_key(k), now[k].charts[1].save_key);   // NORMAL first
        }
    }
}

// The probe's length is the decoder's, for every format it reads; what it
// cannot read goes to the decoder, which names the fault.
TEST(AudioProbe, LengthsFromTheEndsMatchTheDecoder) {
    struct Case { fs::path root; std::string file; };
    std::vector<Case> cases = {{LB_TEST_CONTENT, "songs/tick/music.wav"}};
    for (const char* song : {"tutorial", "ember_run", "paper_comets"})
        if (fs::exists(fs::path(LB_CONTENT) / "songs" / song / "music.ogg"))
            cases.push_back({LB_CONTENT, std::string("songs/") + song + "/music.ogg"});
    ASSERT_GE(cases.size(), 2u) << "no Ogg music built";
    for (const Case& c : cases) {
        lb::AudioInfo probed, decoded;
        std::string why;
        ASSERT_TRUE(lb::probe_audio_file(c.root, c.file, probed, why)) << c.file << ": " << why;
        ASSERT_TRUE(lb::audio_file_info(c.root, c.file, decoded, why)) << c.file << ": " << why;
        EXPECT_EQ(probed.frames, decoded.frames) << c.file;
        EXPECT_EQ(probed.rate, decoded.rate) << c.file;
        EXPECT_EQ(probed.channels, decoded.channels) << c.file;
        EXPECT_EQ(int(probed.format), int(decoded.format)) << c.file;
    }
    // Cut short: no last page in the tail, so the decoder decides.
    const lb::ContentBytes ogg = lb::read_content_file(cases.back().root, cases.back().file, lb::ContentKind::Audio);
    ASSERT_TRUE(ogg);
    const std::vector<uint8_t> head(ogg.bytes.begin(), ogg.bytes.begin() + 4096);
    const std::vector<uint8_t> tail(64, 0);
    lb::AudioInfo info;
    std::string why;
    EXPECT_EQ(lb::audio_info_from_ends(head, tail, 4096 + 64, info, why), lb::EndsInfo::NeedWhole);
    const std::vector<uint8_t> junk = {'I', 'D', '3', 4, 0, 0};
    EXPECT_EQ(lb::audio_info_from_ends(junk, junk, 1 << 20, info, why), lb::EndsInfo::NeedWhole);   // an MP3 tag
}

}  // namespace
