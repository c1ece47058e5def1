// Frame cost of the engine itself: an empty frame, and a scene of 200
// active objects that each step every frame, with allocations per frame.
#include <benchmark/benchmark.h>

#include "alloc_counter.h"
#include "headless/app.h"
#include "platform/engine.h"
#include "platform/time.h"
#include "platform/ui.h"

namespace {

struct Spinner : lb::Component {
    float angle = 0;
    void on_update() override {
        // Scaled by the frame's time, so the angle grows by 90 a second at whatever frame rate.
        angle += 90 * lb::Time::delta();
        object().transform.rotation = angle;
    }
};

// Call it straight after the loop: the scope is read here, so allocations made in between would be
// charged to the frames.
void report_allocations(benchmark::State& state, const lb::bench::AllocationScope& scope) {
    state.counters["allocs_per_frame"] =
        benchmark::Counter(double(scope.count()) / double(state.iterations()));
}

void BM_EmptyFrame(benchmark::State& state) {
    lb::headless::App app;
    // Ten unmeasured frames keep first-frame work out of the count.
    app.frames(10);
    lb::bench::AllocationScope scope;
    for (auto _ : state) app.frame();
    report_allocations(state, scope);
}
BENCHMARK(BM_EmptyFrame);

void BM_TwoHundredObjects(benchmark::State& state) {
    lb::headless::App app;
    for (int i = 0; i < 200; ++i) {
        auto* o = lb::create_object("obj");
        // Twenty to a row, 50 apart; i / 20 is integer division, so object 45 sits at column 5,
        // row 2: (250, 100).
        o->transform.position = {float(i % 20) * 50, float(i / 20) * 50};
        o->add<lb::Image>();
        o->add<Spinner>();
    }
    app.frames(10);
    lb::bench::AllocationScope scope;
    for (auto _ : state) app.frame();
    report_allocations(state, scope);
}
BENCHMARK(BM_TwoHundredObjects);

}  // namespace

BENCHMARK_MAIN();
