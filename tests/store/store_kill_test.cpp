// A write the store reported done is on disk, however the process dies, and
// writes saved together are never found half there.
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <map>
#include <vector>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

#include "faulty_disk.h"
#include "store_fixture.h"

namespace {

std::string key(int i) { return "Key_" + std::to_string(i); }
std::string price_key(int i) { return "Price_" + std::to_string(i); }

// Child: writes Key_0, Key_1, ... and reports each finished write on the
// pipe; every odd one goes in one save with its Price_ key.
[[noreturn]] void writer(const std::filesystem::path& dir, int fd, int round) {
    auto opened = lb::open_progress_store(dir, [](std::string_view) {});
    if (!opened.persistent) _exit(3);
    for (int i = 0;; ++i) {
        bool saved = true;
        if (i % 2) {
            opened.store->begin_group();
            opened.store->set(key(i), round * 1000 + i);
            opened.store->set(price_key(i), -(round * 1000 + i));
            saved = opened.store->end_group();
        } else {
            saved = opened.store->set(key(i), round * 1000 + i);
        }
        if (!saved) _exit(5);
        if (write(fd, &i, sizeof i) != sizeof i) _exit(4);
    }
}

// Forks a child that runs `body` with the write end of a pipe (and ends
// there); the parent gets the read end.
pid_t start_child(int& read_end, const std::function<void(int)>& body) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        body(fds[1]);
        _exit(0);
    }
    close(fds[1]);
    read_end = fds[0];
    return pid;
}

TEST(StoreKill, EveryReportedWriteSurvivesSigkillAndNoGroupIsHalfSaved) {
    lbtest::TempDir dir;
    std::mt19937 rng(20261223);
    for (int round = 0; round < 30; ++round) {
        int from_child = -1;
        const pid_t pid = start_child(from_child, [&](int fd) { writer(dir.path, fd, round); });
        ASSERT_GE(pid, 0);
        // Let it report a random number of writes, then kill it mid-flight.
        const int wanted = int(rng() % 40) + 1;
        int last = -1, got = 0, v = 0;
        while (got < wanted && read(from_child, &v, sizeof v) == sizeof v) { last = v; ++got; }
        usleep(useconds_t(rng() % 3000));
        kill(pid, SIGKILL);
        while (read(from_child, &v, sizeof v) == sizeof v) last = v;   // reports that raced the kill
        close(from_child);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "round " << round << ": the writer stopped by itself";

        auto reopened = lb::open_progress_store(dir.path, [](std::string_view) {});
        ASSERT_TRUE(reopened.persistent) << "round " << round << ": " << reopened.problem;
        for (int i = 0; i <= last; ++i) {
            ASSERT_EQ(reopened.store->get(key(i), -1), round * 1000 + i)
                << "round " << round << ": write " << i << " was reported but is gone";
        }
        // Whatever the kill cut into: a group is there whole or not at all.
        for (int i = 1; i < last + 50; i += 2) {
            const bool key_saved = reopened.store->get(key(i), -1) == round * 1000 + i;
            const bool price_saved = reopened.store->get(price_key(i), 1) == -(round * 1000 + i);
            ASSERT_EQ(key_saved, price_saved) << "round " << round << ": group " << i << " half saved";
        }
    }
}

// Killed between the two writes of a purchase: neither is there.
TEST(StoreKill, AKillBetweenGroupedWritesKeepsNeither) {
    lbtest::TempDir dir;
    {
        auto r = lb::open_progress_store(dir.path, [](std::string_view) {});
        ASSERT_TRUE(r.store->set("Ci888", 250));
    }
    int from_child = -1;
    const pid_t pid = start_child(from_child, [&](int fd) {
        auto r = lb::open_progress_store(dir.path, [](std::string_view) {});
        r.store->begin_group();
        r.store->set("fzeNNN", 0);    // the song...
        const char c = 1;
        if (write(fd, &c, 1) != 1) _exit(4);
        pause();                      // ...killed here...
        r.store->set("Ci888", 150);   // ...before its price
        r.store->end_group();
    });
    ASSERT_GE(pid, 0);
    char c = 0;
    ASSERT_EQ(read(from_child, &c, 1), 1);
    close(from_child);
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    auto r = lb::open_progress_store(dir.path, [](std::string_view) {});
    ASSERT_TRUE(r.persistent) << r.problem;
    EXPECT_FALSE(r.store->has("fzeNNN")) << "the song came for free";
    EXPECT_EQ(r.store->get("Ci888", 0), 250);
}

// --- a kill at every step of the disk ------------------------------------------

// A player's sessions as groups of saves: the first start, then wins (a
// reward with its best score) and purchases (a song with its price).
struct Group {
    int reward = 0;              // coins won
    int score = 0;               // the win's score
    const char* song = nullptr;  // bought with `price`
    int price = 0;
};
constexpr const char* kCoins = "Ci888";
constexpr const char* kBest = "fTgeru88";
const std::vector<Group> kFirstSession = {{60, 500}, {0, 0, "fzeNNN", 120}, {45, 380}, {0, 0, "fezFE880", 50}};
// The first session's groups, then a later run's.
const std::vector<Group> kBothSessions = {{60, 500}, {0, 0, "fzeNNN", 120}, {45, 380}, {0, 0, "fezFE880", 50},
                                          {80, 640}, {0, 0, "fezz88", 90},   {30, 300}};

// The state after the first start and the first n groups of `plan`.
std::map<std::string, int> state_after(const std::vector<Group>& plan, size_t n) {
    std::map<std::string, int> s{{"Lgg00", 1}, {kCoins, 100}, {kBest, 0}, {"frfFE77V", 0}};
    for (size_t i = 0; i < n && i < plan.size(); ++i) {
        const Group& g = plan[i];
        s[kCoins] += g.reward - g.price;
        if (g.score > s[kBest]) s[kBest] = g.score;
        if (g.song) s[g.song] = 0;
    }
    return s;
}

// One run of the game's saving: the first start when the folder is new,
// then every group of `plan` that is not saved yet.
void play(lb::KeyValueStore& store, const std::vector<Group>& plan, size_t from) {
    if (!store.has("Lgg00")) {
        store.begin_group();
        store.set("Lgg00", 1);
        store.set(kCoins, 100);
        store.set(kBest, 0);
        store.set("frfFE77V", 0);
        store.end_group();
    }
    for (size_t i = from; i < plan.size(); ++i) {
        const Group& g = plan[i];
        store.begin_group();
        store.set(kCoins, store.get(kCoins, 0) + g.reward - g.price);
        if (g.score > store.get(kBest, 0)) store.set(kBest, g.score);
        if (g.song) store.set(g.song, 0);
        store.end_group();
    }
}

std::map<std::string, int> values_of(lb::KeyValueStore& store) {
    std::map<std::string, int> out;
    for (const char* k : {"Lgg00", kCoins, kBest, "frfFE77V", "fzeNNN", "fezFE880", "fezz88"})
        if (store.has(k)) out[k] = store.get(k, 0);
    return out;
}

// Which groups of the plan a state holds: the longest prefix it equals, or
// -1 when it is none of them (a group half there, or nothing at all).
int groups_in(const std::map<std::string, int>& state, const std::vector<Group>& plan) {
    for (int n = int(plan.size()); n >= 0; --n)
        if (state == state_after(plan, size_t(n))) return n;
    return -1;
}

// The ledger a player would check: coins = start + rewards - prices of the
// songs owned, with rewards those of the saved wins.
void expect_ledger(const std::map<std::string, int>& state, const std::vector<Group>& plan, int groups,
                   const std::string& where) {
    int rewards = 0, prices = 0;
    for (int i = 0; i < groups; ++i) {
        rewards += plan[size_t(i)].reward;
        if (plan[size_t(i)].song) {
            EXPECT_TRUE(state.count(plan[size_t(i)].song)) << where << ": paid for but not owned";
            prices += plan[size_t(i)].price;
        }
    }
    EXPECT_EQ(state.at(kCoins), 100 + rewards - prices) << where;
}

struct KillSweep {
    const char* name;
    bool later_session;   // on a folder that already holds the first session (the backup is made too)
    bool torn;            // the fatal write lands half
};

void PrintTo(const KillSweep& c, std::ostream* os) { *os << c.name; }

class KilledAtEveryStep : public ::testing::TestWithParam<KillSweep> {
protected:
    void SetUp() override { lbtest::FaultyDisk::install(); }
    void TearDown() override { lbtest::FaultyDisk::heal(); }
};

// The child plays the session and is killed at its step-th file operation;
// the next start must open what it left as the last whole group saved, say
// nothing is wrong, keep the ledger and save again. Swept until the session
// runs to its end.
TEST_P(KilledAtEveryStep, TheNextStartOpensTheLastWholeGroupAndSaves) {
    const KillSweep& c = GetParam();
    const std::vector<Group>& plan = c.later_session ? kBothSessions : kFirstSession;
    const size_t from = c.later_session ? kFirstSession.size() : 0;
    int kills = 0;
    for (int step = 1;; ++step) {
        SCOPED_TRACE(std::string(c.name) + ", killed at step " + std::to_string(step));
        lbtest::TempDir dir;
        std::map<std::string, int> start;
        if (c.later_session) {
            auto r = lb::open_progress_store(dir.path, [](std::string_view) {});
            ASSERT_TRUE(r.persistent) << r.problem;
            play(*r.store, kFirstSession, 0);
            start = values_of(*r.store);
        }
        const std::string backup_before = lbtest::read_bytes(dir.bak());
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            lbtest::FaultyDisk::kill_at(step, c.torn);
            auto r = lb::open_progress_store(dir.path, [](std::string_view) {});
            if (!r.persistent) _exit(3);
            play(*r.store, plan, from);
            _exit(0);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        if (WIFEXITED(status)) {
            ASSERT_EQ(WEXITSTATUS(status), 0);
            ASSERT_GT(kills, 5) << "the sweep never reached the saves";
            break;
        }
        ASSERT_TRUE(WIFSIGNALED(status));
        ++kills;

        lbtest::Lines errors;
        std::vector<std::string> told;
        lb::StoreOpenOptions so;
        so.on_unsaved = [&](std::string_view l) { told.emplace_back(l); };
        auto r = lb::open_progress_store(dir.path, errors.sink(), so);
        ASSERT_TRUE(r.persistent) << r.problem;
        EXPECT_TRUE(r.problem.empty()) << r.problem;
        EXPECT_TRUE(errors.lines.empty()) << errors.lines.front();
        auto state = values_of(*r.store);
        if (state.empty()) {
            EXPECT_FALSE(c.later_session) << "the first session's progress is gone";
        } else {
            const int groups = groups_in(state, plan);
            ASSERT_GE(groups, int(from)) << "not a whole number of saved groups, coins " << state[kCoins];
            expect_ledger(state, plan, groups, "after the kill");
            if (c.later_session) {
                EXPECT_GE(state[kBest], start[kBest]) << "a best score went down";
            }
        }
        // A backup is the old one, or a whole new one of the state before
        // the session; never a part of one.
        if (c.later_session && lbtest::read_bytes(dir.bak()) != backup_before) {
            std::map<std::string, int> bak;
            for (const auto& row : lbtest::file_rows(dir.bak())) {
                const size_t bar = row.find('|');
                ASSERT_NE(bar, std::string::npos) << row;
                bak[row.substr(0, bar)] = std::stoi(row.substr(bar + 1));
            }
            EXPECT_EQ(bak, start);
        }
        // This start finishes what the killed one began, and it saves.
        play(*r.store, plan, size_t(std::max(0, groups_in(values_of(*r.store), plan))));
        EXPECT_TRUE(told.empty()) << told.front();
        r.store.reset();
        EXPECT_EQ(lbtest::raw_value(dir.db(), kCoins), std::to_string(state_after(plan, plan.size())[kCoins]));
        for (const auto& e : std::filesystem::directory_iterator(dir.path)) {
            const std::string n = e.path().filename().string();
            EXPECT_TRUE(n == "progress.db" || n == "progress.db.bak" || n == "lanebeat.lock") << "left behind: " << n;
        }
    }
    std::printf("[ sweep    ] %s: %d kills\n", c.name, kills);
}

INSTANTIATE_TEST_SUITE_P(Kills, KilledAtEveryStep,
                         ::testing::Values(KillSweep{"FirstStart", false, false},
                                           KillSweep{"FirstStartTornWrite", false, true},
                                           KillSweep{"LaterSession", true, false},
                                           KillSweep{"LaterSessionTornWrite", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
