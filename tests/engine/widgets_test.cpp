/*
 * Checks objects that outlive their scene, the range of a slider and the events of an animation.
 * Small components act as probes: one keeps a static reference to its first copy, the other
 * records each event with the game time it came at.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "headless/app.h"
#include "platform/animation.h"
#include "platform/engine.h"
#include "platform/time.h"
#include "platform/ui.h"

namespace {

// The pattern of the run-long objects: the first copy survives loads, a
// later copy (from the next time its scene loads) removes itself.
struct Single : lb::Component {
    static lb::Ref<Single> first;
    int state = 0;
    void on_setup() override {
        // destroy takes effect only at the end of a frame, so the return is needed: without it the
        // later copy would take over first and be kept across loads too.
        if (first && first.get() != this) { lb::destroy(&object()); return; }
        first = this;
        lb::keep_across_loads(&object());
    }
};
lb::Ref<Single> Single::first;

TEST(Widgets, LaterCopyOfASurvivingObjectDestroysItself) {
    lb::headless::App app;
    // The static reference outlives any single app, so it is cleared before the first copy is
    // built.
    Single::first = nullptr;
    app.set_build_list({{"boot", {}, [] { lb::create_object("Keeper")->add<Single>(); }}, {"other", {}, [] {}}});
    app.load(0);
    // Marks the first copy: a newly built one has state 0, so the 7 at the end tells which of the
    // two survived.
    Single::first->state = 7;
    lb::load_scene(1);
    app.frame();
    lb::load_scene(0);   // builds a second Keeper
    app.frame();
    // The scene switches at the end of the previous frame, and this further frame lets the
    // deferred removal of the second copy finish.
    app.frame();
    auto all = lb::find_objects_of_type<Single>();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0]->state, 7);
}

TEST(Widgets, SliderClampsToItsRange) {
    lb::headless::App app;
    auto* s = lb::create_object("slider")->add<lb::Slider>();
    s->min_value = 0;
    s->max_value = 1;
    // Each pair is the value set and the value expected back.
    const float cases[][2] = {{0.5f, 0.5f}, {1.7f, 1.0f}, {-0.2f, 0.0f}, {1.0f, 1.0f}};
    for (auto& c : cases) {
        s->set_value(c[0]);
        EXPECT_FLOAT_EQ(s->value(), c[1]) << c[0];
    }
}

struct EventProbe : lb::Component {
    std::vector<std::pair<std::string, double>> calls;
    bool on_event(std::string_view name) override {
        calls.emplace_back(std::string(name), lb::Time::game_time());
        return true;
    }
};

TEST(Widgets, AnimatorEventsFireOncePerPlayAtTheirTime) {
    lb::headless::App app;
    auto* o = lb::create_object("receptor");
    auto* probe = o->add<EventProbe>();
    auto* anim = o->add<lb::Animator>();
    lb::AnimationClip press;
    press.duration = 0.25f;
    press.tracks.push_back({"", lb::TrackProperty::Scale, {{0, 1.2f}, {0.25f, 1.0f}}});
    press.events.push_back({0.2f, "Press_Ended"});
    anim->add_state("Press", press);
    anim->add_state("Idle", {});
    app.frame();
    const double t0 = lb::Time::game_time();
    anim->play("Press");
    // Read before any frame has run, so play itself must apply the first key of the track.
    EXPECT_FLOAT_EQ(o->transform.scale.x, 1.2f);
    // Four times the length of the clip: a state that looped would send the event more than once.
    app.run(1.0);
    ASSERT_EQ(probe->calls.size(), 1u);
    EXPECT_EQ(probe->calls[0].first, "Press_Ended");
    // Events are noticed on frames, so the time may be off by up to one frame at 60 per second.
    EXPECT_NEAR(probe->calls[0].second - t0, 0.2, 1.0 / 60 + 1e-6);
    EXPECT_FLOAT_EQ(o->transform.scale.x, 1.0f);   // holds the last pose
    anim->play("Press");   // a new play fires it again
    app.run(0.5);
    EXPECT_EQ(probe->calls.size(), 2u);
}

}  // namespace
