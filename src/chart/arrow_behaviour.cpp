#include "chart/arrow_behaviour.h"

#include <algorithm>

#include "chart/arrow_mouving_controller.h"
#include "chart/hold_bar_behaviour.h"
#include "chart/note_flight.h"
#include "platform/time.h"

lb::Transform& Arrow_Behaviour::rect() {
    if (auto* o = rect_transform.get()) return o->transform;
    return object().transform;
}

void Arrow_Behaviour::Set_Up_Arrow(Arrow_Mouving_Controller* cont, float Equivalent_Y, int32_t Arrow,
                                   lb::Vec2 start, lb::Vec2 end, float speed) {
    object().set_active(true);
    if (!controller) controller = cont;
    start_Pos = start;
    end_Pos = end;
    Equivalent_Arrow_Y = Equivalent_Y;
    Speed = speed;
    Arrow_Index = Arrow;
    rect().position = lb::Vec3(start.x, start.y, 0);
    move_Arrow = true;
    processed_The_Equivalent = false;
    click_padding = lb::flight::kHitWindow * scroll;   // the same width in time at any scroll speed
    passing_y = Equivalent_Arrow_Y - click_padding;
}

void Arrow_Behaviour::Set_Up_Hold(int32_t hold_long) {
    // 64-bit product: an absurd hold length must not overflow.
    const float step = static_cast<float>(lb::flight::kHoldStepLength) * scroll;
    end_Pos.y = end_Pos.y - static_cast<float>(static_cast<int64_t>(hold_long) * lb::flight::kHoldStepLength) * scroll;
    if (auto* bar = hold_Bar.get()) {
        bar->step_length = step;
        bar->Apply_Hold_Long(hold_long, click_padding, Speed);
    }
}

void Arrow_Behaviour::Set_Up_Arrow_Look(int32_t new_Btn_Look, lb::Sprite sp, lb::Color cl) {
    if (new_Btn_Look == Arrow_Index) return;   // already shows this lane
    if (auto* img = Arrow_Img.get()) {
        img->color = cl;
        img->sprite = sp;
    }
    if (hold_arrow_state) {
        if (auto* bar = hold_Bar.get()) bar->Set_Bar_Color(cl);
    }
}

bool Arrow_Behaviour::is_Equivilant() {
    const float y = rect().position.y;
    return y >= Equivalent_Arrow_Y - click_padding && y <= Equivalent_Arrow_Y + click_padding;
}

static void show_head(lb::Ref<lb::Image>& img, const lb::Object& arrow, bool on) {
    lb::Image* i = img.get();
    if (!i) return;
    // The head normally sits on a child; never switch off the arrow itself,
    // or its bar would stop with it.
    if (&i->object() != &arrow)
        i->object().set_active(on);
    else
        i->enabled = on;
}

// With move_Arrow cleared, a held arrow no longer runs Move_To(), so it reports neither a miss nor
// an end of path. The object itself stays active.
void Arrow_Behaviour::move_the_hold() {
    show_head(Arrow_Img, object(), false);
    if (auto* bar = hold_Bar.get()) bar->Move_Hold_Bar();
    move_Arrow = false;
}

// The head must be visible again before the arrow goes back to the pool, or its next note would
// fly without one.
void Arrow_Behaviour::stop_hold_move() {
    show_head(Arrow_Img, object(), true);
    if (auto* bar = hold_Bar.get()) bar->Stop_Hold_Bar();
}

void Arrow_Behaviour::Hold_arrow_step() {
    if (auto* c = controller.get()) c->hold_arrow_step(Arrow_Index);
}

void Arrow_Behaviour::Hold_Ended() {
    // False means the hold ran to its end, as opposed to the player letting go.
    if (auto* c = controller.get()) c->process_hold_ended(this, Arrow_Index, false);
    // The controller's path already shows the head through stop_hold_move(); this covers an arrow
    // without a controller.
    show_head(Arrow_Img, object(), true);
}

void Arrow_Behaviour::Move_To() {
    lb::Transform& t = rect();
    // Where the music says it is, while the music plays (never backwards);
    // by game time otherwise, as a paused or played-out song has no clock.
    float step = Speed * lb::Time::delta() * lb::flight::kUnitsPerSpeed;
    float now = 0;
    if (Arrow_Mouving_Controller* c = controller.get(); c && c->shown_time(now))
        step = std::max(0.0f, t.position.y - (Equivalent_Arrow_Y + lb::flight::distance_to_go(note_time, now, Speed)));
    const lb::Vec2 p = lb::move_towards(lb::Vec2(t.position.x, t.position.y), end_Pos, step);
    t.position = lb::Vec3(p.x, p.y, 0);
    const float y = p.y;
    Arrow_Mouving_Controller* c = controller.get();
    // The miss is reported before the end, so one long frame that crosses
    // both lines still reports both in order.
    if (!processed_The_Equivalent && y < passing_y) {
        if (c) c->process_Arrow_Miss(Arrow_Index);
        processed_The_Equivalent = true;
    }
    if (y <= end_Pos.y) {
        if (c) {
            if (hold_arrow_state)
                c->process_Hold_Arrow_Passed_End_Point(this, Object_Index);
            else
                c->process_Arrow_Passed_End_Point(this, Object_Index);
        }
        processed_The_Equivalent = false;
        move_Arrow = false;
    }
}

void Arrow_Behaviour::on_update() {
    if (move_Arrow) Move_To();
}
