// Checks on what the build rendered into the content folder: every song's
// music and both charts, the levels file, the menu loop and the sounds.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "chart.h"
#include "render.h"
#include "score.h"

namespace fs = std::filesystem;
using nlohmann::json;
using namespace lb::synth;

namespace {

// LB_CONTENT_DIR points the tests at a build output elsewhere. Without it the path is relative, so
// the tests then have to run from the directory that holds content.
fs::path built() {
    const char* dir = std::getenv("LB_CONTENT_DIR");
    return dir ? fs::path(dir) : fs::path("content");
}
// The source tree is fixed at compile time by a macro. Expected values come from here and results
// from built(), so the two must stay separate for the comparisons to mean anything.
const fs::path k_source = LB_SOURCE_CONTENT;

// Both failures are recorded without stopping the test, and the caller still gets a value back:
// null when the file can't be opened, a discarded value when the text doesn't parse. contains() is
// false on either, so callers that test keys first carry on without an exception.
json read_json(const fs::path& p) {
    std::ifstream f(p);
    if (!f) {
        ADD_FAILURE() << "cannot read " << p;
        return json();
    }
    const json j = json::parse(f, nullptr, false);
    if (j.is_discarded()) ADD_FAILURE() << p << " is not valid JSON";
    return j;
}

struct Audio {
    int rate = 0, channels = 0;
    std::vector<float> samples;   // interleaved
    // Size over channels gives frames, and frames over rate gives seconds: 88200 samples in stereo
    // at 44100 Hz last 1 s. A file that failed to open has no channels and counts as 0 s instead
    // of dividing by zero.
    double seconds() const { return channels ? static_cast<double>(samples.size()) / channels / rate : 0.0; }
};

Audio read_audio(const fs::path& p) {
    Audio a;
    SF_INFO info{};
    SNDFILE* f = sf_open(p.c_str(), SFM_READ, &info);
    if (!f) {
        // There is no handle to ask after a failed open, so the null argument fetches the
        // library's error for that last attempt.
        ADD_FAILURE() << "cannot open " << p << ": " << sf_strerror(nullptr);
        return a;
    }
    a.rate = info.samplerate;
    a.channels = info.channels;
    a.samples.resize(static_cast<size_t>(info.frames * info.channels));
    const sf_count_t got = sf_readf_float(f, a.samples.data(), info.frames);
    // The header's frame count only sizes the buffer. Decoding may deliver fewer frames, and
    // without this trim the leftover zeros would lengthen the clip and lower its RMS.
    a.samples.resize(static_cast<size_t>(got * info.channels));
    sf_close(f);
    return a;
}

// The floor of 1e-9 turns silence into -180 dB, where the logarithm of zero would give minus
// infinity and spoil later differences. An amplitude of 0.5 comes out near -6 dB.
double db(double x) { return 20.0 * std::log10(std::max(x, 1e-9)); }

// Both channels are pooled into one peak and one RMS. A full-scale sine gives a peak of 0 dB and
// an RMS of about -3 dB; an empty clip gives -180 dB for both, since the divisor is held at 1 or
// more.
void levels_of(const Audio& a, double& peak_db, double& rms_db) {
    double p = 0, s = 0;
    for (float x : a.samples) {
        p = std::max(p, static_cast<double>(std::fabs(x)));
        s += static_cast<double>(x) * x;
    }
    peak_db = db(p);
    rms_db = db(std::sqrt(s / std::max<size_t>(1, a.samples.size())));
}

// The list comes from the source tree, so a song that the build left out still gets its tests and
// fails them. It also supplies the parameters of SongTest, outside a running test, so an
// unreadable file yields an empty list here and no recorded failure.
std::vector<std::string> song_ids() {
    std::vector<std::string> ids;
    std::ifstream f(k_source / "levels.json");
    const json j = json::parse(f, nullptr, false);
    if (!j.is_discarded() && j.contains("songs"))
        for (const auto& s : j["songs"]) ids.push_back(s.get<std::string>());
    return ids;
}

struct SongFiles {
    json song, player, opponent;
    Audio music;
};

SongFiles load_song(const std::string& id) {
    const fs::path dir = built() / "songs" / id;
    return {read_json(dir / "song.json"), read_json(dir / "player.json"), read_json(dir / "opponent.json"), read_audio(dir / "music.ogg")};
}

class SongTest : public ::testing::TestWithParam<std::string> {};

TEST_P(SongTest, DescriptionIsCompleteAndMatchesTheSource) {
    const std::string id = GetParam();
    const json j = read_json(built() / "songs" / id / "song.json");
    // Objects compare by content, so key order and whitespace may differ between the two files
    // while an added, missing or changed value fails.
    EXPECT_EQ(j, read_json(k_source / "songs" / id / "song.json"));
    // contains() has to come first: j is const, and indexing a const object with a missing key is
    // not allowed.
    for (const char* key : {"title", "music", "player_chart", "opponent_chart"}) EXPECT_TRUE(j.contains(key) && j[key].is_string()) << key;
    for (const char* key : {"price", "level_speed", "bpm"}) EXPECT_TRUE(j.contains(key) && j[key].is_number()) << key;
    EXPECT_EQ(j.value("music", ""), "music.ogg");
    EXPECT_EQ(j.value("player_chart", ""), "player.json");
    EXPECT_EQ(j.value("opponent_chart", ""), "opponent.json");
}

TEST_P(SongTest, MusicIsStereoUnclippedAndAtAGoodLevel) {
    const SongFiles s = load_song(GetParam());
    // These two stop the test, so after a file that couldn't be read, with rate and channels at 0,
    // no misleading level failures follow.
    ASSERT_EQ(s.music.rate, 44100);
    ASSERT_EQ(s.music.channels, 2);
    double peak_db = 0, rms_db = 0;
    levels_of(s.music, peak_db, rms_db);
    // -1 dB is an amplitude of about 0.89. The RMS window below it is 11 dB wide, which keeps the
    // songs at comparable loudness.
    EXPECT_LE(peak_db, -1.0) << "peak";
    EXPECT_GT(rms_db, -22.0) << "too quiet";
    EXPECT_LT(rms_db, -11.0) << "too loud";
    double mean = 0;
    for (float x : s.music.samples) mean += x;
    EXPECT_LT(std::fabs(mean / static_cast<double>(s.music.samples.size())), 0.005) << "DC offset";
    const Score sc = load_score((k_source / "scores" / (GetParam() + ".score")).string());
    // The tolerance of 10 ms is 441 frames at 44100 Hz.
    EXPECT_NEAR(s.music.seconds(), sc.clip_seconds(), 0.01) << "the clip is not the score's length";
}

// The chart rules, checked here from the JSON alone.
void check_side(const json& chart, bool player, double level_speed, double clip_s, const std::string& what) {
    // An ASSERT in this helper leaves only the helper; the calling test goes on with its next
    // statement.
    ASSERT_TRUE(chart.contains("notes") && chart["notes"].is_array()) << what;
    const auto& notes = chart["notes"];
    ASSERT_FALSE(notes.empty()) << what;
    // Far below any real spawn time, so the first note passes the order check.
    double last_spawn = -1e9;
    for (size_t i = 0; i < notes.size(); ++i) {
        const auto& n = notes[i];
        const std::string at = what + " note " + std::to_string(i + 1);
        ASSERT_TRUE(n.contains("Arrow_Index") && n.contains("Delay") && n.contains("Speed") && n.contains("Hold_Long")) << at;
        const int lane = n["Arrow_Index"].get<int>();
        const double delay = n["Delay"].get<double>(), speed = n["Speed"].get<double>();
        const int hold = n["Hold_Long"].get<int>();
        EXPECT_GE(lane, 1) << at;
        EXPECT_LE(lane, 4) << at;
        // Seconds from spawn to the moment the arrow is due, as distance over speed. With
        // level_speed + speed = 200 it is 3790 / 2000 = 1.895 s.
        const double travel = 3790.0 / (10.0 * (level_speed + speed));
        // The hardest difficulty still leaves +-100 ms to hit in.
        if (player) {
            // Each difficulty step adds 80 to the speed, and this takes two of them. The bound
            // works out to level_speed + speed <= 140: at 140 the window is 300 / 3000 = 0.1 s
            // exactly.
            EXPECT_GE(300.0 / (10.0 * (level_speed + speed + 2 * 80.0)), 0.1) << at << ": hit window too short at the hardest difficulty";
        }
        // Nothing touches the arrow before it in its lane, at any difficulty:
        // the player's arrows are k_arrow_size tall, a hold's bar reaches 500 a
        // step above its head and keeps k_bar_clearance; the rival's need k_rival_gap s.
        for (size_t k = i; k-- > 0;)
            if (notes[k]["Arrow_Index"].get<int>() == lane) {
                // The scan runs backwards from note i, so the first match is the nearest earlier
                // note in the list for this lane. It stops there, because older notes were
                // compared with that one on an earlier turn of the outer loop.
                const double dt = delay - notes[k]["Delay"].get<double>();
                if (!player) {
                    EXPECT_GE(dt, k_rival_gap - 1e-6) << at << ": the rival's arrows overlap";
                    break;
                }
                const int prev_hold = notes[k]["Hold_Long"].get<int>();
                // Space needed above the centre of the earlier arrow. A tap takes half an arrow; a
                // hold of 2 takes 1000 plus the clearance. The check adds half of the current
                // arrow, so two taps must be a full k_arrow_size apart.
                const double above = prev_hold > 0 ? 500.0 * prev_hold + k_bar_clearance : k_arrow_size / 2;
                // Time apart times the earlier note's speed is the distance between the two. For a
                // positive dt it grows with d, so difficulty 0 is the tightest case.
                for (int d = 0; d < 3; ++d)
                    EXPECT_GE(dt * 10.0 * (level_speed + notes[k]["Speed"].get<double>() + 80.0 * d), above + k_arrow_size / 2 - 1e-6)
                        << at << ": overlaps the arrow before it in its lane at difficulty " << d;
                break;
            }
        // Half a second must remain before the first spawn, so its spawn time can't be negative.
        // Later notes inherit that from the order check below.
        if (i == 0) {
            EXPECT_GE(delay, travel + 0.5) << at << ": the first arrow has no time to travel in";
        }
        const double spawn = delay - travel;
        // The list is ordered by spawn time, not by Delay: a slow arrow has to be listed before a
        // faster one that is due at the same moment. Equal times are allowed, so chords pass.
        EXPECT_GE(spawn, last_spawn) << at << ": spawns out of order";
        last_spawn = spawn;
        EXPECT_LE(spawn, clip_s) << at;
        // A hold ends later than its Delay by the time its bar needs to pass. With hold = 2 and
        // level_speed + speed = 100 that is (1000 - 300) / 1000 = 0.7 s; a tap ends at its Delay.
        const double end = delay + (hold > 0 ? (500.0 * hold - 300.0) / (10.0 * (level_speed + speed)) : 0.0);
        EXPECT_LE(end, clip_s) << at << ": lands after the music ends";
        if (!player) {
            EXPECT_EQ(hold, 0) << at;
        }
        EXPECT_GE(hold, 0) << at;
        int together = 0;
        // The note counts itself, so the total is at least 1 and the limit of 2 allows one
        // partner. The small tolerance treats times that differ only by rounding as simultaneous.
        for (const auto& m : notes) together += std::fabs(m["Delay"].get<double>() - delay) < 1e-6;
        EXPECT_LE(together, 2) << at;
        if (hold > 0)
            for (size_t k = i + 1; k < notes.size(); ++k)
                if (notes[k]["Arrow_Index"].get<int>() == lane) {
                    // Touching is accepted here, while the check across lanes below demands a
                    // strict gap. Both look only at the nearest following match in the list.
                    EXPECT_LE(end, notes[k]["Delay"].get<double>()) << at << ": the hold runs into the next note of its lane";
                    break;
                }
        // The match follows one held note at a time.
        if (hold > 0)
            for (size_t k = i + 1; k < notes.size(); ++k)
                if (notes[k]["Hold_Long"].get<int>() > 0) {
                    EXPECT_LT(end, notes[k]["Delay"].get<double>()) << at << ": another hold starts while this one is held";
                    break;
                }
    }
}

TEST_P(SongTest, ChartsKeepTheRules) {
    const SongFiles s = load_song(GetParam());
    const double ls = s.song.value("level_speed", 0.0);
    check_side(s.player, true, ls, s.music.seconds(), "player");
    check_side(s.opponent, false, ls, s.music.seconds(), "opponent");
    // The opponent opens the duel.
    ASSERT_FALSE(s.player["notes"].empty());
    ASSERT_FALSE(s.opponent["notes"].empty());
    EXPECT_LT(s.opponent["notes"][0]["Delay"].get<double>(), s.player["notes"][0]["Delay"].get<double>());
}

// The result comes 4 s after both charts have played out; the music should
// still be playing then, not stop dead under the last arrows.
TEST_P(SongTest, MusicOutlastsTheLastNoteAndTheEndDelay) {
    const SongFiles s = load_song(GetParam());
    const double ls = s.song.value("level_speed", 0.0);
    double last = 0.0;
    // Iterating over addresses lets the body tell which side it is on by comparing pointers. Only
    // the player's holds extend the end time; the opponent's notes count by Delay alone.
    for (const json* chart : {&s.player, &s.opponent})
        for (const auto& n : (*chart)["notes"]) {
            const int hold = n["Hold_Long"].get<int>();
            const double speed = 10.0 * (ls + n["Speed"].get<double>());
            last = std::max(last, n["Delay"].get<double>() + (chart == &s.player && hold > 0 ? (500.0 * hold - 300.0) / speed : 0.0));
        }
    EXPECT_GE(s.music.seconds(), last + 4.0);
}

// Every arrow arrives on a sung onset: in the singers' own track, sound
// rises sharply right at each note's Delay.
TEST_P(SongTest, EveryArrowLandsOnASungNote) {
    const SongFiles s = load_song(GetParam());
    const Score sc = load_score((k_source / "scores" / (GetParam() + ".score")).string());
    RenderOptions opt;
    // The backing would cover the onsets, and the master stage could change the level around them,
    // so both are switched off for this render.
    opt.sung_only = true;
    opt.master = false;
    const Stereo voices = render(sc, opt, nullptr);
    const int64_t w = static_cast<int64_t>(0.01 * k_rate);
    // Sums the squares of both channels over the half-open range from, to. The range is cut to the
    // clip, so a note at the very start gets 0 for the window before it instead of reading out of
    // bounds.
    const auto energy = [&](int64_t from, int64_t to) {
        double e = 0;
        for (int64_t i = std::max<int64_t>(0, from); i < std::min(to, voices.frames()); ++i)
            e += static_cast<double>(voices.data[2 * i]) * voices.data[2 * i] + static_cast<double>(voices.data[2 * i + 1]) * voices.data[2 * i + 1];
        return e;
    };
    for (const json* chart : {&s.player, &s.opponent}) {
        int bad = 0;
        std::string first_bad;
        for (const auto& n : (*chart)["notes"]) {
            const double t = n["Delay"].get<double>();
            const int64_t at = static_cast<int64_t>(std::llround(t * k_rate));
            const double before = energy(at - w, at), after = energy(at, at + w);
            // Energy in the 10 ms after the note must exceed 1.5 times that of the 10 ms before.
            // The added 1e-9 makes silence on both sides fail, and the negated form also counts a
            // NaN as bad.
            if (!(after > 1.5 * before + 1e-9)) {
                // Only the first miss keeps its details, so a shifted chart gives one message with
                // a count instead of one failure for each note.
                if (bad++ == 0) first_bad = std::to_string(t) + " (" + std::to_string(before) + " -> " + std::to_string(after) + ")";
            }
        }
        EXPECT_EQ(bad, 0) << (chart == &s.player ? "player" : "opponent") << " notes without an onset, first at " << first_bad << " s";
    }
}

// The song id becomes part of the test name, and GoogleTest accepts only letters, digits and
// underscores there. Ids must also be unique.
INSTANTIATE_TEST_SUITE_P(AllSongs, SongTest, ::testing::ValuesIn(song_ids()), [](const auto& info) { return info.param; });

TEST(Levels, ListsEverySongOnceInThreeLevels) {
    const json j = read_json(built() / "levels.json");
    EXPECT_EQ(j, read_json(k_source / "levels.json"));
    EXPECT_EQ(j["difficulties"], json({"EASY", "NORMAL", "HARD"}));
    const auto songs = j["songs"].get<std::vector<std::string>>();
    // Seven is what the per-level counts below add up to: 1 + 3 + 3.
    ASSERT_EQ(songs.size(), 7u);
    EXPECT_EQ(songs[0], "tutorial");
    ASSERT_EQ(j["levels"].size(), 3u);
    // Ids are gathered level by level, and one comparison with the full list then catches a song
    // that is missing, repeated or out of order.
    std::vector<std::string> in_levels;
    const char* names[] = {"level0", "level1", "level2"};
    for (size_t i = 0; i < 3; ++i) {
        const auto& lv = j["levels"][i];
        EXPECT_TRUE(lv["name"].is_string());
        EXPECT_EQ(lv["disc"], std::string("disc_") + names[i]);
        EXPECT_EQ(lv["background"], std::string("stage_") + names[i]);
        for (const auto& id : lv["songs"]) in_levels.push_back(id.get<std::string>());
        EXPECT_EQ(lv["songs"].size(), i == 0 ? 1u : 3u);
    }
    EXPECT_EQ(in_levels, songs) << "levels play the songs in free-play order";
    for (const auto& id : songs) EXPECT_TRUE(fs::exists(built() / "songs" / id / "music.ogg")) << id;
}

TEST(Levels, SongsGrowHarderInOrder) {
    const auto ids = song_ids();
    ASSERT_FALSE(ids.empty());
    double prev_bpm = 0, prev_speed = 0, prev_density = 0;
    // Starts below 0 so that the free tutorial passes the strictly rising price check. A song
    // without a price also reads as -1 and fails.
    int prev_price = -1;
    for (const std::string& id : ids) {
        const SongFiles s = load_song(id);
        const double bpm = s.song.value("bpm", 0.0), speed = s.song.value("level_speed", 0.0);
        const int price = s.song.value("price", -1);
        const double len = s.music.seconds();
        // Player notes per second of music, so a longer song doesn't count as harder for its
        // length: 150 notes in 75 s give 2.0. Density and speed may stay level from one song to
        // the next, but price and BPM must rise.
        const double density = static_cast<double>(s.player["notes"].size()) / len;
        if (id == "tutorial") {
            EXPECT_EQ(price, 0);
            EXPECT_GE(len, 45.0);
            EXPECT_LE(len, 62.0);
        } else {
            EXPECT_GE(len, 60.0) << id;
            EXPECT_LE(len, 125.0) << id;
            EXPECT_GE(price, 100) << id;
        }
        EXPECT_GT(price, prev_price) << id;
        EXPECT_GT(bpm, prev_bpm) << id;
        EXPECT_GE(speed, prev_speed) << id;
        EXPECT_GE(density, prev_density) << id << ": fewer notes per second than the song before";
        prev_bpm = bpm;
        prev_speed = speed;
        prev_price = price;
        prev_density = density;
    }
}

TEST(Sounds, ShortSoundsAndCountdownAreThereAndUnclipped) {
    struct Case {
        const char* path;
        double max_seconds;
    };
    for (const Case c : {Case{"sound/click.ogg", 0.3}, Case{"sound/win.ogg", 6.0}, Case{"sound/miss1.ogg", 0.6}, Case{"sound/miss2.ogg", 0.6},
                         Case{"sound/miss3.ogg", 0.6}, Case{"sound/count3.ogg", 1.0}, Case{"sound/count2.ogg", 1.0},
                         Case{"sound/count1.ogg", 1.0}, Case{"sound/go.ogg", 1.2}, Case{"music/menu.ogg", 60.0}}) {
        const Audio a = read_audio(built() / c.path);
        ASSERT_EQ(a.rate, 44100) << c.path;
        ASSERT_EQ(a.channels, 2) << c.path;
        // The lower bound catches a file that opens properly but holds next to no sound.
        EXPECT_GT(a.seconds(), 0.05) << c.path;
        EXPECT_LE(a.seconds(), c.max_seconds) << c.path;
        double peak_db = 0, rms_db = 0;
        levels_of(a, peak_db, rms_db);
        EXPECT_LE(peak_db, -1.0) << c.path;
        EXPECT_GT(rms_db, -30.0) << c.path << " is nearly silent";
    }
}

// Level of a stretch given in seconds. The end is cut to the file, so 1e9 means up to the end.
// Doubling after the cast keeps both limits on frame boundaries and assumes stereo. The difference
// is unsigned, so from_s must lie within the file; callers pass 0.
double rms_db_of(const Audio& a, double from_s, double to_s) {
    const size_t from = static_cast<size_t>(from_s * a.rate) * 2, to = std::min(a.samples.size(), static_cast<size_t>(to_s * a.rate) * 2);
    double sum = 0;
    for (size_t i = from; i < to; ++i) sum += static_cast<double>(a.samples[i]) * a.samples[i];
    return db(std::sqrt(sum / std::max<size_t>(1, to - from)));
}

// A miss is heard but never drowns the song: every miss sound at least 3 dB
// under the quietest song's music, and the three within 1 dB of each other.
TEST(Sounds, MissSoundsSitUnderTheMusicAndMatchEachOther) {
    // Starts at full scale and only goes down. If the quietest song measures -18 dB, each miss
    // sound may reach -21 dB at most.
    double quietest = 0;
    for (const std::string& id : song_ids()) quietest = std::min(quietest, rms_db_of(read_audio(built() / "songs" / id / "music.ogg"), 0, 1e9));
    // The starting values lie outside the expected range: -200 is below the -180 dB floor of db(),
    // so the first measurement replaces it.
    double lo = 0, hi = -200;
    for (const char* m : {"sound/miss1.ogg", "sound/miss2.ogg", "sound/miss3.ogg"}) {
        const double r = rms_db_of(read_audio(built() / m), 0, 1e9);
        EXPECT_LE(r, quietest - 3.0) << m << " against music at " << quietest << " dB";
        lo = std::min(lo, r);
        hi = std::max(hi, r);
    }
    EXPECT_LE(hi - lo, 1.0) << "the miss sounds differ in level";
}

// Every count call is over before the next, at the quickest count-in of any
// song (a beat, or two above 140 BPM); "go" stands clear of the music it
// starts, which makes room for it.
TEST(Sounds, CountInCallsFitTheirStepAndGoCutsThroughTheMusic) {
    double shortest = 1e9;
    for (const std::string& id : song_ids()) {
        const double bpm = read_json(k_source / "songs" / id / "song.json").value("bpm", 0.0);
        ASSERT_GT(bpm, 0) << id;
        // At 100 BPM a step is one beat, 60 / 100 = 0.6 s; at 150 BPM it is two, 120 / 150 = 0.8
        // s. A song at exactly 140 BPM still uses one beat, about 0.43 s. The ASSERT before this
        // keeps a missing tempo out of the division.
        shortest = std::min(shortest, (bpm > 140 ? 120.0 : 60.0) / bpm);
    }
    for (const char* c : {"sound/count3.ogg", "sound/count2.ogg", "sound/count1.ogg"})
        EXPECT_LT(read_audio(built() / c).seconds(), shortest) << c << " runs into the next count";
    // Both levels are taken over the same first 0.4 s, so the quiet tail of "go" doesn't pull its
    // average down. A margin of 6 dB is about twice the amplitude.
    const double go = rms_db_of(read_audio(built() / "sound/go.ogg"), 0, 0.4);
    for (const std::string& id : song_ids()) {
        const double music = rms_db_of(read_audio(built() / "songs" / id / "music.ogg"), 0, 0.4);
        EXPECT_GE(go - music, 6.0) << id << ": \"go\" is lost in the music's first beat";
    }
}

TEST(Sounds, MissSoundsDifferFromEachOther) {
    const Audio a[3] = {read_audio(built() / "sound/miss1.ogg"), read_audio(built() / "sound/miss2.ogg"), read_audio(built() / "sound/miss3.ogg")};
    for (int i = 0; i < 3; ++i)
        for (int k = i + 1; k < 3; ++k) {
            // Only the stretch that both sounds share is compared, so a difference in length alone
            // doesn't count as sounding different.
            const size_t n = std::min(a[i].samples.size(), a[k].samples.size());
            double diff = 0, norm = 0;
            for (size_t s = 0; s < n; ++s) {
                diff += std::fabs(a[i].samples[s] - a[k].samples[s]);
                norm += std::fabs(a[i].samples[s]);
            }
            // The summed difference must exceed half the summed amplitude of the first sound.
            // Identical files give 0 and fail, and so do two empty ones, since 0 is not greater
            // than 0.
            EXPECT_GT(diff, 0.5 * norm) << "miss" << i + 1 << " and miss" << k + 1 << " sound alike";
        }
}

TEST(Sounds, MenuMusicLoopsWithoutAJump) {
    const Audio a = read_audio(built() / "music/menu.ogg");
    ASSERT_EQ(a.channels, 2);
    const size_t frames = a.samples.size() / 2;
    // Also keeps the reads at frames 10 and 100 below, and the one at frames - 1, within the
    // buffer.
    ASSERT_GT(frames, 1000u);
    // Whole bars: the loop is 8 bars at the menu's tempo.
    const Score sc = load_score((k_source / "scores" / "menu.score").string());
    EXPECT_TRUE(sc.loop);
    EXPECT_NEAR(a.seconds(), sc.music_seconds(), 0.001);
    // The largest step between neighbouring frames inside the loop, over both channels, is the
    // yardstick for the join: going from the last frame back to the first must not be a bigger
    // move than the music makes by itself.
    float max_step = 0;
    for (size_t i = 1; i < frames; ++i)
        for (int c = 0; c < 2; ++c) max_step = std::max(max_step, std::fabs(a.samples[2 * i + c] - a.samples[2 * (i - 1) + c]));
    for (int c = 0; c < 2; ++c) {
        const float join = std::fabs(a.samples[static_cast<size_t>(c)] - a.samples[2 * (frames - 1) + static_cast<size_t>(c)]);
        EXPECT_LE(join, max_step) << "channel " << c;
        // The start is not silence: what rings over the end is heard there.
        EXPECT_GT(std::fabs(a.samples[2 * 10 + static_cast<size_t>(c)]) + std::fabs(a.samples[2 * 100 + static_cast<size_t>(c)]), 1e-4);
    }
}

}  // namespace
