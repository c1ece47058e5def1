// A write the store reported done is on disk, however the process dies.
#include <gtest/gtest.h>

#include <csignal>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

#include "store_fixture.h"

namespace {

// Child: writes Key_0, Key_1, ... and reports each finished write on the pipe.
[[noreturn]] void writer(const std::filesystem::path& dir, int fd, int round) {
    auto opened = lb::open_progress_store(dir, [](std::string_view) {});
    if (!opened.persistent) _exit(3);
    for (int i = 0;; ++i) {
        std::string key = "Key_";
        key += std::to_string(i);
        opened.store->set(key, round * 1000 + i);
        if (write(fd, &i, sizeof i) != sizeof i) _exit(4);
    }
}

TEST(StoreKill, EveryReportedWriteSurvivesSigkill) {
    lbtest::TempDir dir;
    std::mt19937 rng(20261223);
    for (int round = 0; round < 30; ++round) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(fds[0]);
            writer(dir.path, fds[1], round);
        }
        close(fds[1]);
        // Let it report a random number of writes, then kill it mid-flight.
        const int wanted = int(rng() % 40) + 1;
        int last = -1, got = 0, v = 0;
        while (got < wanted && read(fds[0], &v, sizeof v) == sizeof v) { last = v; ++got; }
        usleep(useconds_t(rng() % 3000));
        kill(pid, SIGKILL);
        while (read(fds[0], &v, sizeof v) == sizeof v) last = v;   // reports that raced the kill
        close(fds[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "round " << round << ": the writer stopped by itself";

        auto reopened = lb::open_progress_store(dir.path, [](std::string_view) {});
        ASSERT_TRUE(reopened.persistent) << "round " << round << ": " << reopened.problem;
        for (int i = 0; i <= last; ++i) {
            std::string key = "Key_";
            key += std::to_string(i);
            ASSERT_EQ(reopened.store->get(key, -1), round * 1000 + i)
                << "round " << round << ": write " << i << " was reported but is gone";
        }
    }
}

}  // namespace
