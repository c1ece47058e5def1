// Presses against the hit window, the miss line, the end of the path and
// the one-time report of the end of the player's phrase.
#include "chart_scene.h"

namespace {

class Judgement : public ChartScene {
protected:
    // Runs until the note at `index` has spawned and returns its arrow.
    Arrow_Behaviour* spawned(int32_t index, int32_t lane) {
        // EXPECT is used because gtest's fatal ASSERT macros need a function returning void. A
        // timeout is therefore recorded as a failure and the code below still runs.
        EXPECT_GT(frames_until([&] { return player->Reached_Note_Index > index; }), 0);
        // Lanes 1, 2 and 3 are left, down and up, and any other number falls through to the right
        // lane.
        auto& list = lane == 1 ? player->Left_Side : lane == 2 ? player->Down_Side
                   : lane == 3 ? player->Up_Side : player->Right_Side;
        // New arrows join at the back, so this is the right arrow only while no later note on the
        // same lane has spawned. Ask for notes in order: spawned(0, 1), then spawned(1, 1). An
        // empty lane gives null.
        return list.empty() ? nullptr : list.back().get();
    }
};

struct WindowCase {
    const char* name;
    float offset;   // arrow y - target line
    bool hit;
};

class HitWindow : public Judgement, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(HitWindow, EdgesAreInclusive) {
    const WindowCase c = GetParam();
    build({.player = {{2, 5.0f, 20, 0}}});
    start();
    Arrow_Behaviour* a = spawned(0, 2);
    ASSERT_NE(a, nullptr);
    // Placing the arrow by hand, with no frame before the press, means it is judged at exactly
    // this y. Waiting for it to fall there would land a fraction of a frame's travel off the edge.
    a->rect_transform->transform.position.y = 300 + c.offset;   // pressed before the next frame
    // Drops whatever was reported on the way here, so the lists compared below come from the press
    // alone.
    reports().clear();

    EXPECT_EQ(player->Check_if_Equivilant(2), c.hit);
    if (c.hit) {
        EXPECT_TRUE(player->Down_Side.empty());
        EXPECT_FALSE(active(a));
        // A hit frees the arrow's pool entry at once, 0 for free and 1 for in use, without waiting
        // for a frame.
        EXPECT_EQ(player->Processing_Arrows[static_cast<size_t>(a->Object_Index)], 0);
        EXPECT_EQ(reports().events, std::vector<std::string>{"phrase_end player"})
            << "the chart's last arrow was hit";
    } else {
        ASSERT_EQ(player->Down_Side.size(), 1u) << "a press outside the window leaves it in play";
        EXPECT_TRUE(active(a));
        EXPECT_EQ(player->Processing_Arrows[static_cast<size_t>(a->Object_Index)], 1);
        EXPECT_TRUE(reports().events.empty());
    }
}

// With the target at 300, offsets 300 and -300 put the arrow at y 600 and y 0, which still hit.
// Offsets 301 and -300.5 put it at 601 and -0.5, which do not.
INSTANTIATE_TEST_SUITE_P(Window, HitWindow,
                         ::testing::Values(WindowCase{"JustAboveTheTop", 301, false},
                                           WindowCase{"TopEdge", 300, true}, WindowCase{"OnTheLine", 0, true},
                                           WindowCase{"BottomEdge", -300, true},
                                           WindowCase{"JustBelowTheBottom", -300.5f, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Judgement, PressOnAnotherOrEmptyLaneFindsNothing) {
    build({.player = {{2, 5.0f, 20, 0}}});
    // Nothing has spawned yet, so even the note's own lane is empty and the press must return
    // false.
    EXPECT_FALSE(player->Check_if_Equivilant(2));
    start();
    Arrow_Behaviour* a = spawned(0, 2);
    a->rect_transform->transform.position.y = 300;
    // Lane 9 does not exist and must be refused like an empty lane. The successful press on lane 2
    // afterwards shows the arrow was in the window all along, so the lane alone caused the
    // refusals.
    for (int lane : {1, 3, 4, 9}) EXPECT_FALSE(player->Check_if_Equivilant(lane)) << lane;
    EXPECT_TRUE(player->Check_if_Equivilant(2));
}

// The notes are 0.1 s apart on one lane, close enough for both arrows to be in the window
// together. Each press takes one arrow, the front one, so two presses are needed.
TEST_F(Judgement, TwoArrowsInTheWindowAreHitOldestFirst) {
    build({.player = {{1, 5.0f, 20, 0}, {1, 5.1f, 20, 0}}});
    start();
    Arrow_Behaviour* older = spawned(0, 1);
    Arrow_Behaviour* younger = spawned(1, 1);
    ASSERT_TRUE(older && younger && older != younger);
    ASSERT_GT(frames_until([&] { return older->is_Equivilant() && younger->is_Equivilant(); }), 0);
    EXPECT_TRUE(player->Check_if_Equivilant(1));
    EXPECT_FALSE(active(older));
    EXPECT_TRUE(active(younger));
    EXPECT_TRUE(player->Check_if_Equivilant(1));
    EXPECT_FALSE(active(younger));
}

// A press looks only at the front of the lane. The older arrow at 700 is above the window's top of
// 600, so the press fails although the younger one sits on the target line.
TEST_F(Judgement, FrontArrowNotYetInTheWindowShieldsTheOnesBehind) {
    build({.player = {{1, 5.0f, 20, 0}, {1, 5.1f, 20, 0}}});
    start();
    Arrow_Behaviour* older = spawned(0, 1);
    Arrow_Behaviour* younger = spawned(1, 1);
    younger->rect_transform->transform.position.y = 300;   // by hand, behind the front
    older->rect_transform->transform.position.y = 700;
    EXPECT_FALSE(player->Check_if_Equivilant(1));
    EXPECT_TRUE(active(younger));
}

TEST_F(Judgement, MissLineIsStrictAndTheMissedArrowTravelsOn) {
    build({.player = {{4, 5.0f, 20, 0}}});
    start();
    Arrow_Behaviour* a = spawned(0, 4);
    ASSERT_GT(frames_until([&] { return y_of(a) < 200; }), 0);
    // Exactly on the miss line: still hittable, not missed.
    lb::Time::set_scale(0);
    a->rect_transform->transform.position.y = 0;
    // At time scale 0 the frame still runs the miss check but moves nothing, so the check sees
    // exactly the y set by hand: 0 is kept, -0.01 is missed.
    app->frame();
    EXPECT_EQ(reports().count("miss"), 0);
    EXPECT_TRUE(a->is_Equivilant());
    a->rect_transform->transform.position.y = -0.01f;
    app->frame();
    EXPECT_EQ(reports().count("miss"), 1);
    // A miss takes the arrow out of its lane at once, while its object stays active and keeps
    // falling to the exit.
    EXPECT_TRUE(player->Right_Side.empty());
    EXPECT_FALSE(player->Check_if_Equivilant(4)) << "a missed arrow cannot be hit";
    lb::Time::set_scale(1);

    // The last arrow was missed: the phrase is reported at the end of its
    // path, not at the miss.
    EXPECT_EQ(reports().count("phrase_end player"), 0);
    ASSERT_GT(frames_until([&] { return !active(a); }), 0);
    // The arrow stops exactly on its end position instead of overshooting by part of a frame's
    // travel.
    EXPECT_FLOAT_EQ(y_of(a), -250);
    EXPECT_EQ(reports().events, (std::vector<std::string>{"miss", "phrase_end player"}));
    EXPECT_EQ(player->Processing_Arrows, std::vector<int32_t>(6, 0));
}

TEST_F(Judgement, OneLongFrameReportsTheMissBeforeTheEnd) {
    build({.player = {{4, 5.0f, 20, 0}}});
    start();
    Arrow_Behaviour* a = spawned(0, 4);
    // A long stall: the music is far past the note when the next frame
    // comes, and the arrow goes past the miss line and the exit in one step.
    music->set_time(9.0f);
    app->frame();
    EXPECT_EQ(reports().events, (std::vector<std::string>{"miss", "phrase_end player"}));
    EXPECT_FALSE(active(a));
}

// The early arrow is missed and still falling when the last one is hit, so the phrase ends with an
// arrow on screen. When that arrow reaches its exit later, it must not report the phrase a second
// time.
TEST_F(Judgement, LastHitReportsThePhraseAndLaterEndsReportNothing) {
    build({.player = {{1, 5.0f, 20, 0}, {2, 5.2f, 20, 0}}});
    start();
    Arrow_Behaviour* early = spawned(0, 1);
    Arrow_Behaviour* last = spawned(1, 2);
    ASSERT_GT(frames_until([&] { return reports().count("miss") == 1; }), 0);
    ASSERT_TRUE(last->is_Equivilant());
    EXPECT_TRUE(player->Check_if_Equivilant(2));
    EXPECT_EQ(reports().count("phrase_end player"), 1);
    EXPECT_TRUE(active(early)) << "the missed arrow is still on its way out";
    ASSERT_GT(frames_until([&] { return !active(early); }), 0);
    // Half a second more, to catch a repeat report that comes after the arrow has been switched
    // off.
    app->frames(30);
    EXPECT_EQ(reports().count("phrase_end player"), 1);
}

}  // namespace
