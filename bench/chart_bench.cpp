// Frame cost of the chart side of a dense song: both schedulers spawning,
// every arrow travelling, missing and being recycled, hold bars shrinking,
// with allocations per frame. The referee is a listener that only counts,
// so the numbers are the chart side's own.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "alloc_counter.h"
#include "chart/arrow_behaviour.h"
#include "chart/arrow_mouving_controller.h"
#include "chart/chart_listener.h"
#include "chart/clip_controller.h"
#include "chart/enemy_arrow.h"
#include "chart/hold_bar_behaviour.h"
#include "chart/read_character_story.h"
#include "headless/app.h"
#include "platform/audio.h"
#include "platform/ui.h"

namespace {

// --- counting referee ----------------------------------------------------------

long g_misses = 0, g_steps = 0, g_phrases = 0, g_arrivals = 0;

// The tallies are file-level globals that nothing resets, so a reader has to take a baseline and
// subtract it.
class CountingReferee : public lb::Component, public lb::ChartListener {
public:
    void hold_started(Arrow_Behaviour*, int32_t) override {}
    void hold_step(int32_t) override { ++g_steps; }
    void hold_ran_out() override {}
    void note_missed() override { ++g_misses; }
    void phrase_ended(lb::ChartSide) override { ++g_phrases; }
    void opponent_sang(int32_t) override { ++g_arrivals; }
    void next_chart(lb::AudioClip) override {}
    void song_over() override {}
};

// 20 notes a second on each side for 20 s, every fifth player note a hold.
std::shared_ptr<Music_Story> dense_chart(bool holds) {
    // The first field cycles 1, 2, 3, 4 and the times run from 4.0 s to 23.95 s. Holds fall on i =
    // 0, 5, 10, 15, whose first fields are 1, 2, 3, 4, so they are spread over all four values.
    auto s = std::make_shared<Music_Story>();
    for (int i = 0; i < 400; ++i)
        s->notes.push_back({1 + i % 4, 4.0f + 0.05f * float(i), 20, holds && i % 5 == 0 ? 2 : 0});
    return s;
}

// T must have rect_transform, Arrow_Img and Object_Index; both arrow types do, so one builder
// fills every pool. The object is switched off last, once its parts are attached.
template <class T>
T* pooled(lb::Object* parent, const std::string& name, int index) {
    auto* o = lb::create_object(name + std::to_string(index), lb::Layer::Ui, parent);
    auto* a = o->add<T>();
    a->rect_transform = o;
    a->Arrow_Img = lb::create_object("head", lb::Layer::Ui, o)->add<lb::Image>();
    a->Object_Index = index;
    o->set_active(false);
    return a;
}

// Wires by hand the references the components hold to each other. The clock, referee and opponent
// come before the player because the player keeps pointers to all three, and both sides share the
// one clock.
void build_scene() {
    auto* canvas = lb::create_object("canvas");
    canvas->transform.size = {1080, 1920};
    auto* music = lb::create_object("music")->add<lb::AudioSource>();
    music->set_clip(lb::audio_clip("songs/tick/music.wav"));
    auto* clock = lb::create_object("clock")->add<Clip_Controller>();
    clock->source = music;
    auto* referee = lb::create_object("referee")->add<CountingReferee>();
    auto* opp = lb::create_object("opponent")->add<Read_Character_Story>();
    opp->Enemy_story = dense_chart(false);
    opp->clip = clock;
    for (int i = 0; i < 100; ++i)
        opp->Enemy_Arrows.push_back(pooled<Enemy_Arrow>(&opp->object(), "enemy_", i));
    auto* pl = lb::create_object("player")->add<Arrow_Mouving_Controller>();
    pl->main_canvas = canvas;
    pl->Equivilant_Y = 300;
    pl->Left_X = 140, pl->Down_X = 340, pl->Up_X = 540, pl->Right_X = 740;
    pl->the_story = dense_chart(true);
    pl->main = referee;
    pl->opponent = opp;
    pl->clip = clock;
    pl->set_speed(80);
    opp->set_speed(80);
    for (int i = 0; i < 100; ++i)
        pl->Main_Arrows.push_back(pooled<Arrow_Behaviour>(&pl->object(), "tap_", i));
    // Holds have their own list and count from 0 again, so Object_Index is unique only within a
    // pool; hold_arrow_state marks which kind an arrow is.
    for (int i = 0; i < 30; ++i) {
        auto* a = pooled<Arrow_Behaviour>(&pl->object(), "hold_", i);
        a->hold_arrow_state = true;
        auto* bar_obj = lb::create_object("bar", lb::Layer::Ui, &a->object());
        auto* bar = bar_obj->add<Hold_Bar_Behaviour>();
        bar->bar_rect = bar_obj;
        bar->Hold_bar = bar_obj->add<lb::Image>();
        // Arrow and bar point at each other, so both links have to be set.
        bar->Hold_Arrow = a;
        a->hold_Bar = bar;
        pl->Hold_Arrows_Objects.push_back(a);
    }
}

// The order matters: load the scene, start the music and both schedulers, warm up, take the
// baselines, then measure.
void BM_DenseChartFrame(benchmark::State& state) {
    lb::headless::App app({.content_dir = LB_TEST_CONTENT});
    app.set_build_list({lb::SceneDef{"song", {"songs/tick/music.wav"}, build_scene}});
    app.load(0);
    // build_scene returns nothing, so its components are found by type after the load.
    auto* pl = lb::find_object_of_type<Arrow_Mouving_Controller>();
    auto* opp = lb::find_object_of_type<Read_Character_Story>();
    pl->clip->source->play();
    pl->process_The_Story = true;
    opp->process_Enemy_story = true;
    // The first notes are timed at 4.0 s, so six seconds goes well past them.
    app.run(6.0);   // arrows on every lane before measuring
    const long misses = g_misses, arrivals = g_arrivals;
    // Opened after the warm-up, so loading and the first spawns stay out of the count.
    lb::bench::AllocationScope scope;
    // 900 frames at 60 a second are 15 s; with the 6 s warm-up the run ends near 21 s, before the
    // last note at 23.95 s.
    for (auto _ : state) app.frame();
    state.counters["allocs_per_frame"] =
        benchmark::Counter(double(scope.count()) / double(state.iterations()));
    // A reading taken after the last frame, not an average over the run.
    state.counters["arrows_in_flight"] = double(pl->Arrows_Count_in_Screen() + opp->Arrows_Count_in_Screen());
    state.counters["misses"] = double(g_misses - misses);
    state.counters["arrivals"] = double(g_arrivals - arrivals);
}
// One iteration is one frame of a 25 s song: stay inside the chart.
BENCHMARK(BM_DenseChartFrame)->Iterations(900);

}  // namespace

BENCHMARK_MAIN();
