// A song's start with a huge chart: from the switch to its scene to the end
// of its first frame (pools sized, arrows made, schedulers started), for
// charts of 10 000 to 1 000 000 notes on each side. Anything done per note
// at song start shows here as growth faster than the note count.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "chart/music_story.h"
#include "headless/app.h"
#include "headless/scripted_services.h"
#include "platform/engine.h"
#include "scenes/catalog.h"
#include "scenes/persistent_objects.h"
#include "scenes/song_scene.h"

namespace {

// Four lanes in turn, a hold every eighth note, eight notes a second: a
// dense but plausible chart, as long as it needs to be.
std::shared_ptr<Music_Story> chart_of(long notes, float offset) {
    auto story = std::make_shared<Music_Story>();
    story->notes.reserve(size_t(notes));
    for (long i = 0; i < notes; ++i) {
        Music_Story::Note n;
        n.Arrow_Index = int32_t(1 + i % 4);
        n.Delay = 3.0f + offset + float(i) * 0.125f;
        n.Speed = 20;
        n.Hold_Long = i % 8 == 7 ? 4 : 0;
        story->notes.push_back(n);
    }
    return story;
}

void BM_HugeChartStart(benchmark::State& state) {
    const long notes = state.range(0);
    const lb::Catalog& cat = lb::catalog();
    auto content = std::make_shared<lb::SongContent>();
    content->name = "Huge";
    content->title = "HUGE";
    content->tracks.push_back({chart_of(notes, 0.0625f), chart_of(notes, 0), cat.songs.at(0).music});
    double total = 0;
    for (auto _ : state) {
        lb::headless::App app;
        lb::headless::ScriptedServices services;
        services.install();
        app.set_build_list({{"Huge", {}, [content, &cat] {
                                 lb::ensure_persistent_objects(cat);
                                 lb::build_song_scene(*content);
                             }}});
        const auto t0 = std::chrono::steady_clock::now();
        app.load(0);   // builds the scene and runs its first frame
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(s);
        total += s;
    }
    state.counters["notes_each_side"] = double(notes);
    state.counters["start_ms"] = 1e3 * total / double(state.iterations());
}
BENCHMARK(BM_HugeChartStart)
    ->Arg(10000)->Arg(100000)->Arg(1000000)
    ->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
