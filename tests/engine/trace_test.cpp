// The trace holds back long runs of one event within a frame: a hold of
// 2^31 steps must not write 2^31 lines (nor loop over them).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/trace.h"

namespace {

struct Recorder : lb::trace::Sink {
    std::vector<std::string> lines;
    void event(std::string_view ev, std::initializer_list<lb::trace::Field> fields) override {
        std::string line(ev);
        for (const auto& f : fields) {
            line += ' ';
            line += f.key;
            line += '=';
            line += f.kind == lb::trace::Field::Kind::Str ? std::string(f.s) : std::to_string(f.i);
        }
        lines.push_back(line);
    }
    long count(const std::string& line) const { return std::count(lines.begin(), lines.end(), line); }
};

TEST(Trace, RunsOfOneEventInAFrameAreCappedWithASummary) {
    Recorder r;
    lb::trace::set_sink(&r);
    constexpr int cap = lb::trace::repeat_cap;
    for (int i = 0; i < cap + 500; ++i) lb::trace::emit("miss", {{"lane", 1}});
    lb::trace::emit("scene", {{"index", 4}});
    lb::trace::emit_repeated("hold_step", int64_t(1) << 31, {{"lane", 2}});
    lb::trace::end_frame();
    // A new frame starts a new run.
    lb::trace::emit("hold_step", {{"lane", 2}});
    lb::trace::end_frame();
    lb::trace::set_sink(nullptr);

    EXPECT_EQ(r.count("miss lane=1"), cap);
    EXPECT_EQ(r.count("repeated of=miss count=500"), 1);
    EXPECT_EQ(r.count("scene index=4"), 1);
    EXPECT_EQ(r.count("hold_step lane=2"), cap + 1);
    EXPECT_EQ(r.count("repeated of=hold_step count=" + std::to_string((int64_t(1) << 31) - cap)), 1);
    EXPECT_EQ(r.lines.size(), size_t(2 * cap + 4));
    // In order: the summary comes where the run ended.
    EXPECT_EQ(r.lines[size_t(cap)], "repeated of=miss count=500");
    EXPECT_EQ(r.lines[size_t(cap) + 1], "scene index=4");
}

}  // namespace
