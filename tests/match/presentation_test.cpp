// Effects, camera, receptors.
#include "song_rig.h"

#include "match/arr_animator.h"
#include "match/character_behaviour.h"
#include "match/player_behaviour.h"
#include "platform/particles.h"

namespace {
// Notes from 30 s to 49.5 s, late enough that no arrow gets in the way of these short checks.
std::shared_ptr<Music_Story> far_notes() { return spread(40, 30, 0.5f); }
}  // namespace

// Effect lanes count from 0 and stand 240 units apart: lane 0 at x 180, lane 2 at 180 + 2 * 240 =
// 660. Both calls count as plays, even the first, which changes neither place nor colour.
TEST_F(SongRig, PressEffectMovesAndRecoloursOnlyForAnotherLane) {
    build(far_notes(), spread(4, 30, 1));
    lb::ParticleSystem* press = fx->click_effect.get();
    ASSERT_TRUE(press);
    EXPECT_EQ(press->object().transform.position, (lb::Vec3{180, 300, 0}));
    EXPECT_EQ(press->start_color, fx->arrows_colors[0]);
    fx->play_click_effect(0);
    EXPECT_EQ(press->object().transform.position, (lb::Vec3{180, 300, 0}));
    fx->play_click_effect(2);
    EXPECT_EQ(press->object().transform.position, (lb::Vec3{660, 300, 0}));
    EXPECT_EQ(press->start_color, (lb::Color{0.2901961f, 1, 0.4235294f, 1}));
    EXPECT_EQ(press->play_count(), 2);
}

TEST_F(SongRig, HitEffectsFollowTheirLaneAndMissEffectsKeepTheirColour) {
    build(far_notes(), spread(4, 30, 1));
    // Read before anything plays, as the reference for the colour that must not change.
    const lb::Color miss_colour = fx->Miss_Effects[0]->start_color;
    for (int i = 0; i < 12; ++i) {
        fx->play_equivilant_effect(3);
        fx->play_Miss_Effect(1);
    }
    int hits = 0;
    for (auto& e : fx->diff_equivilant_effects) {
        hits += e->play_count();
        // An effect that has not played yet has not been moved to a lane, so its place says
        // nothing. The sum of 12 shows that no play was dropped, whichever effect took it.
        if (e->play_count() == 0) continue;
        EXPECT_EQ(e->object().transform.position.x, 900);
        EXPECT_EQ(e->start_color, (lb::Color{1, 0.4235294f, 0.4627451f, 1}));
    }
    EXPECT_EQ(hits, 12);
    for (auto& e : fx->Miss_Effects) {
        EXPECT_EQ(e->start_color, miss_colour);
        if (e->play_count() > 0) {
            EXPECT_EQ(e->object().transform.position.x, 420);
        }
    }
}

// The enemy stands on the negative side of the camera's start at x 0, so after five frames the
// camera must be somewhere between the two.
TEST_F(SongRig, CameraTurnsAtOnceAndStopsExactlyOnTheTarget) {
    build(far_notes(), spread(4, 30, 1));
    lb::Object& c = cam->main_camera->object();
    const float enemy_x = cam->enemie->object().world_position().x;
    const float player_x = cam->player->object().world_position().x;
    cam->Move_Camera_To_Enemie();
    app->frames(5);
    const float mid = c.world_position().x;
    EXPECT_LT(mid, 0.0f);
    EXPECT_GT(mid, enemy_x);
    cam->Move_Camera_To_Player();
    app->frame();
    EXPECT_GT(c.world_position().x, mid);   // turned in the very next frame
    // The cap of 200 frames keeps a camera that never arrives from hanging the test. The exact
    // comparison below needs the move to end on the target itself, not just near it.
    for (int i = 0; i < 200 && cam->move_to; ++i) app->frame();
    EXPECT_FALSE(cam->move_to);
    EXPECT_EQ(c.world_position().x, player_x);
    EXPECT_EQ(c.world_position().y, 0.0f);
    cam->Camera_Back_To_Place();
    for (int i = 0; i < 200 && cam->move_to; ++i) app->frame();
    EXPECT_EQ(c.world_position().x, 0.0f);
}

// The request is kept while time stands still: nothing moves in 30 frames, yet move_to stays set.
// TearDown puts the time scale back to 1.
TEST_F(SongRig, CameraIsFrozenWhileGameTimeStands) {
    build(far_notes(), spread(4, 30, 1));
    lb::Time::set_scale(0);
    cam->Move_Camera_To_Player();
    app->frames(30);
    EXPECT_EQ(cam->main_camera->object().world_position().x, 0.0f);
    EXPECT_TRUE(cam->move_to);
}

TEST_F(SongRig, AnyHoldKeepsOtherReceptorsPressed) {
    auto c = chart({{2, 6.0f, 3}});
    // Taps at 31 to 69 s keep the player's chart going long after the hold on lane 2.
    for (int i = 1; i < 40; ++i) c->notes.push_back({1, 30 + float(i), 20, 0});
    build(c, spread(4, 30, 1));
    start();
    run_to_music(6.0f);
    key_down(2);
    ASSERT_TRUE(gb->Get_Hold_State());
    // Lane 3's receptor is pressed by hand, without a key. It has to stay in Press for as long as
    // lane 2 is held, and return to Idle within 0.4 s of the release.
    ui->Up_arr->animator->play("Press");
    app->run(0.5);
    EXPECT_EQ(ui->Up_arr->animator->current_state(), "Press");
    key_up(2);
    app->run(0.4);
    EXPECT_EQ(ui->Up_arr->animator->current_state(), "Idle");
    EXPECT_EQ(ui->Down_arr->animator->current_state(), "Idle");
}

TEST_F(SongRig, TouchAreasCoverTwiceTheCanvasHeight) {
    build(far_notes(), spread(4, 30, 1));
    // Twice a canvas height of 1920 is 3840.
    for (lb::Image* a : {ui->Left_Side_Button.get(), ui->Down_Side_Button.get(), ui->Up_Side_Button.get(),
                         ui->Right_Side_Button.get()})
        EXPECT_EQ(a->object().transform.size.y, 3840.0f);
}
