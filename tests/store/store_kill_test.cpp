// A write the store reported done is on disk, however the process dies, and
// writes saved together are never found half there.
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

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

}  // namespace
