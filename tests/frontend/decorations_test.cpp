// The pulsing button and the spinning disc.
#include <gtest/gtest.h>

#include "frontend/cd_rotating.h"
#include "frontend/script_animation.h"
#include "headless/app.h"
#include "platform/engine.h"
#include "platform/time.h"

namespace {

// Drives the two components frame by frame on a headless app and checks the sizes, colours and
// angles they leave on their objects. The tests wire each component's fields by hand before the
// first frame, because that frame already works with them. Time moves in steps of 1/60 s, which
// the expected values rely on.
TEST(Decorations, PulseGoesUpAndDownAtAConstantRate) {
    lb::headless::App app;
    lb::Object* o = lb::create_object("Pulse");
    o->transform.size = {100, 100};
    auto* img = o->add<lb::Image>();
    auto* s = o->add<Script_Animation>();
    s->low_size = {100, 100};
    s->max_Size = {110, 110};
    s->animated_object = img;
    app.frame();
    ASSERT_EQ(s->end_Size, (lb::Vec2{110, 110}));
    // 14.14 units each way at 5 per second.
    double t = 0;
    // end_Size switches to the other end on arrival, so the switch ends the loop; the 10 s cap
    // stops a pulse that never turns.
    while (s->end_Size.x != 100 && t < 10) { app.frame(); t += 1.0 / 60; }
    EXPECT_NEAR(t, 2.83, 0.05);
    EXPECT_EQ(o->transform.size, (lb::Vec2{110, 110}));
    while (s->end_Size.x != 110 && t < 10) { app.frame(); t += 1.0 / 60; }
    // t was not reset, so this is both ways together: 2 x 2.83 s.
    EXPECT_NEAR(t, 5.66, 0.08);
    EXPECT_EQ(o->transform.size, (lb::Vec2{100, 100}));
}

TEST(Decorations, StopContinueGreysAndFreezes) {
    lb::headless::App app;
    lb::Object* o = lb::create_object("Continue");
    o->transform.size = {100, 100};
    auto* img = o->add<lb::Image>();
    auto* b = o->add<lb::Button>();
    auto* caption = lb::create_object("Caption", lb::Layer::Ui, o)->add<lb::Text>();
    auto* s = o->add<Script_Animation>();
    s->low_size = {100, 100};
    s->max_Size = {120, 120};
    s->animated_object = img;
    s->btn = b;
    s->text = caption;
    app.frames(30);
    // Half a second in, the pulse is far from its 120 end, so a size that then holds for 30 frames
    // shows the freeze and not a pause at the end.
    s->Stop_Continue();
    const lb::Vec2 held = o->transform.size;
    app.frames(30);
    EXPECT_EQ(o->transform.size, held);
    EXPECT_FALSE(b->interactable);
    EXPECT_EQ(img->color, (lb::Color{0.7075472f, 0.7075472f, 0.7075472f, 1}));
    EXPECT_EQ(caption->color, (lb::Color{0.682353f, 0.4078432f, 0.08235294f, 1}));
}

TEST(Decorations, DiscDropsTheExcessOncePerTurn) {
    lb::headless::App app;
    lb::Object* o = lb::create_object("Disc");
    auto* cd = o->add<Cd_Rotating>();
    cd->rect = o;
    cd->speed = 90;   // 1.5 degrees a frame
    cd->counter = 360;
    app.frame();      // the first frame has no time step
    // Set again so that the timed frame starts from exactly 360, whatever the first frame did to
    // it.
    cd->counter = 360.0f;
    app.frame();
    EXPECT_FLOAT_EQ(o->transform.rotation, 361.5f);
    // The 1.5 degrees past 360 are shown for one frame and then dropped: the counter restarts at
    // 0, so the next frame shows 1.5 and not 3.
    EXPECT_EQ(cd->counter, 0.0f);
    app.frame();
    EXPECT_FLOAT_EQ(o->transform.rotation, 1.5f);
}

TEST(Decorations, StillDiscStaysStill) {
    lb::headless::App app;
    lb::Object* o = lb::create_object("Disc");
    auto* cd = o->add<Cd_Rotating>();
    cd->rect = o;
    cd->speed = 90;
    cd->move_cd = false;
    app.frames(10);
    EXPECT_EQ(o->transform.rotation, 0.0f);
}

}  // namespace
