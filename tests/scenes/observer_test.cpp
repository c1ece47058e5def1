// The trace observer reports what the match did, in order.
#include "../match/song_rig.h"

#include <string>
#include <vector>

#include "platform/trace.h"

namespace {
// Plays a short scripted match with a trace sink attached and compares the reported events, in
// order, with a fixed list. Capture turns each kept event into one line, the name and then its
// key=value pairs in the order given, and drops the other events. Measured values stay out of the
// lines: y goes to hit_y and error_ms to errors, and the test checks those by range. The sink is
// set before the rig builds the song and removed before the local Capture goes out of scope.
struct Capture : lb::trace::Sink {
    std::vector<std::string> lines;
    void event(std::string_view ev, std::initializer_list<lb::trace::Field> fields) override {
        static const char* kept[] = {"spawn", "hit", "wrong", "miss", "hold_step", "hold_end", "phrase_end"};
        bool keep = false;
        for (const char* k : kept) keep = keep || ev == k;
        if (!keep) return;
        std::string s(ev);
        for (const auto& f : fields) {
            if (f.key == "y") continue;   // checked separately
            if (f.key == "error_ms") { errors.push_back(float(f.f)); continue; }
            s += ' ';
            s += f.key;
            s += '=';
            switch (f.kind) {
                case lb::trace::Field::Kind::Str: s += f.s; break;
                case lb::trace::Field::Kind::Bool: s += f.i ? "true" : "false"; break;
                case lb::trace::Field::Kind::Float: s += std::to_string(f.f); break;
                default: s += std::to_string(f.i); break;
            }
            if (f.key == "lane" && ev == "hit") hit_y = 0;
        }
        for (const auto& f : fields)
            if (f.key == "y") hit_y = float(f.f);
        lines.push_back(s);
    }
    // Starts far outside the tested range of 300, so a run that records no hit fails the check.
    float hit_y = 1e9f;
    std::vector<float> errors;
};
}  // namespace

TEST_F(SongRig, ObserverTracesSpawnsJudgementsHoldsAndPhraseEnds) {
    Capture cap;
    lb::trace::set_sink(&cap);
    build(chart({{1, 6.0f}, {2, 6.5f}, {3, 7.2f, 1}, {4, 8.5f, 3}}), chart({{3, 5.0f}}));
    start();
    run_to_music(6.0f);
    tap(1);
    // Lane 4's only note is due at 8.5 s, 2.5 s away, so this press is a wrong one. The lane 2
    // note at 6.5 s gets no press and becomes the miss.
    tap(4);
    run_to_music(7.2f);
    key_down(3);
    app->run(0.5);
    key_up(3);
    run_to_music(8.5f);
    key_down(4);
    app->run(0.45);   // one step of three, then let go
    key_up(4);
    app->run(1);
    lb::trace::set_sink(nullptr);

    const std::vector<std::string> expected = {
        "spawn side=opponent lane=3 note=0 hold=0",
        "spawn side=player lane=1 note=0 hold=0",
        "spawn side=player lane=2 note=1 hold=0",
        "spawn side=player lane=3 note=2 hold=1",
        "spawn side=player lane=4 note=3 hold=3",
        "phrase_end side=opponent",
        "hit lane=1",
        "wrong lane=4",
        "miss lane=2",
        "hit lane=3",
        "hold_step lane=3",
        "hold_end lane=3 completed=true",
        "hit lane=4",
        "hold_step lane=4",
        "hold_end lane=4 completed=false",
        "phrase_end side=player",
    };
    EXPECT_EQ(cap.lines, expected);
    EXPECT_LT(std::abs(cap.hit_y), 300.0f);
    // Each press came as soon as the music reached its note: the error is
    // within the one frame the rig runs past that moment, and never early.
    ASSERT_EQ(cap.errors.size(), 3u);
    // The upper bound is 16.7 ms for one frame plus 0.5 ms of slack, about 17.2 ms.
    for (float e : cap.errors) {
        EXPECT_GE(e, 0.0f);
        EXPECT_LT(e, 1000.0f / 60 + 0.5f);
    }
}

TEST_F(SongRig, NoObserverWithoutATrace) {
    build(spread(8, 30, 1), spread(4, 30, 1));
    EXPECT_EQ(lb::find_object("Song_Observer"), nullptr);
}
