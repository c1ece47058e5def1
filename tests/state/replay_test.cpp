// Replay files: what is written reads back the same, anything else is
// refused with the line and what is wrong, and the folder keeps the last
// twenty and each song's best.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>

#include "engine/services.h"
#include "engine/memory_folder.h"
#include "state/replay.h"

namespace {

Replay sample() {
    Replay r;
    r.build = "0.1";
    r.song_key = "freeplay:tutorial";
    r.title = "First Light";
    r.chart = "6a687a1a481455a9";
    r.settings = {{"audio_offset_ms", -12}};
    r.fps = 144;
    r.won = true;
    r.score = 1680;
    r.misses = 2;
    r.best_combo = 38;
    // Song times that a decimal text could round: they must come back bit for bit.
    r.events = {{0, 10.4666662f, 1, true}, {0, 10.5f, 1, false}, {0, 1.0f / 3.0f, 2, true}, {1, 0.1f, 4, false}};
    std::sort(r.events.begin(), r.events.end(), [](const Replay::Event& a, const Replay::Event& b) {
        return a.track != b.track ? a.track < b.track : a.time < b.time;
    });
    return r;
}

// The checksum line for the text before it, as the writer computes it.
std::string with_end(std::string body) {
    uint64_t h = 1469598103934665603ull;
    for (const unsigned char c : body) {
        h ^= c;
        h *= 1099511628211ull;
    }
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
    return body + "end " + buf + "\n";
}

TEST(ReplayFile, WhatIsWrittenReadsBackTheSame) {
    for (bool practice : {false, true}) {
        Replay r = sample();
        if (practice) r.practice = Replay::Practice{75, 4, 8, true};
        Replay back;
        std::string error;
        ASSERT_TRUE(parse_replay(replay_text(r), back, error)) << error;
        EXPECT_EQ(back, r);
        EXPECT_EQ(back.setting("audio_offset_ms"), -12);
    }
}

TEST(ReplayFile, AnythingElseIsRefusedWithWhereAndWhat) {
    const std::string good = replay_text(sample());
    const std::string body = good.substr(0, good.rfind("end "));
    const struct { const char* name; std::string text; const char* says; } cases[] = {
        {"empty", "", "empty file"},
        {"another file", "SQLite format 3\n", "line 1: not a replay"},
        {"cut short", good.substr(0, good.size() - 30), "cut short"},
        {"no end line", body, "no end line"},
        {"a changed byte", [&] { std::string t = good; t[t.find("1680")] = '9'; return t; }(), "checksum"},
        {"an unknown entry", with_end(body + "cheat 1\n"), "unknown entry 'cheat'"},
        {"a lane 5", with_end(body + "event 1 9 5 d\n"), "damaged 'event'"},
        {"time running back", with_end(body + "event 1 0.05 2 d\n"), "earlier than the one before"},
        {"a negative time", with_end(body + "event 1 -1 2 d\n"), "damaged 'event'"},
        {"no result", with_end("lanebeat-replay 1\nrules 1\nsong freeplay:x\n"), "no result line"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Replay r;
        std::string error;
        EXPECT_FALSE(parse_replay(c.text, r, error));
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
}

TEST(ReplayFile, OtherRulesSaySoInsteadOfPlaying) {
    Replay r = sample();
    std::string why;
    EXPECT_TRUE(replay_playable(r, why));
    r.rules = kReplayRules + 1;
    r.build = "9.9";
    EXPECT_FALSE(replay_playable(r, why));
    EXPECT_NE(why.find("other rules"), std::string::npos) << why;
    EXPECT_NE(why.find("9.9"), std::string::npos) << why;
}

struct ReplayFolder : ::testing::Test {
    lb::MemorySaveFolder folder;
    void SetUp() override { lb::services::set_save_folder(&folder); }
    void TearDown() override { lb::services::set_save_folder(nullptr); }
};

// Twenty-five songs over three keys: the twenty newest stay, and of the
// five older ones only those that are a song's best.
TEST_F(ReplayFolder, KeepsTheLastTwentyAndEachSongsBest) {
    const struct { const char* key; int32_t difficulty; int32_t score; } runs[] = {
        {"freeplay:a", 0, 900},  // the best of a at 0: kept though old
        {"freeplay:b", 0, 100},  // beaten later: dropped
        {"freeplay:a", 1, 50},   // the only one of a at 1: its best, kept
        {"freeplay:a", 0, 100},  // dropped
        {"freeplay:c", 0, 500},  // equalled later by a newer one: dropped
    };
    std::set<std::string> kept_old;
    int n = 0;
    for (const auto& run : runs) {
        Replay r = sample();
        r.song_key = run.key;
        r.difficulty = run.difficulty;
        r.score = run.score;
        std::string error;
        const std::string name = save_replay(r, error);
        ASSERT_FALSE(name.empty()) << error;
        if (n == 0 || n == 2) kept_old.insert(name);
        ++n;
    }
    for (int i = 0; i < 20; ++i) {
        Replay r = sample();
        r.song_key = i % 2 ? "freeplay:b" : "freeplay:c";
        r.score = i % 2 ? 200 : 500;
        std::string error;
        ASSERT_FALSE(save_replay(r, error).empty()) << error;
    }
    const std::vector<Replay_Entry> all = list_replays();
    ASSERT_EQ(all.size(), 22u);
    EXPECT_EQ(all.front().name, "replays/replay-000025.lbr");   // newest first
    std::set<std::string> old;
    for (size_t i = 20; i < all.size(); ++i) old.insert(all[i].name);
    EXPECT_EQ(old, kept_old);
    // A practice run keeps one replay of its own, apart from these.
    Replay p = sample();
    p.practice = Replay::Practice{};
    std::string error;
    EXPECT_EQ(save_replay(p, error), std::string(kPracticeReplay));
    EXPECT_EQ(list_replays().size(), 22u);
}

TEST_F(ReplayFolder, ADamagedFileIsListedWithItsProblemAndNeverRemoved) {
    std::string error;
    ASSERT_TRUE(lb::save_folder().write("replays/replay-000001.lbr", "lanebeat-replay 1\nrules", error));
    for (int i = 0; i < 21; ++i) ASSERT_FALSE(save_replay(sample(), error).empty()) << error;
    const std::vector<Replay_Entry> all = list_replays();
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.back().name, "replays/replay-000001.lbr");
    EXPECT_NE(all.back().problem.find("damaged"), std::string::npos) << all.back().problem;
    Replay r;
    EXPECT_FALSE(load_replay("replays/replay-000001.lbr", r, error));
    EXPECT_NE(error.find("replays/replay-000001.lbr is damaged"), std::string::npos) << error;
}

}  // namespace
