/*
 * Shrinks a held note's bar and reports each step mark to its arrow, then the end of the hold.
 * Apply_Hold_Long sets the length and first mark, and nothing moves until Move is set. step_length
 * must be set before that call and stay unchanged during the hold, as every mark is computed from
 * it.
 */
#include "chart/hold_bar_behaviour.h"

#include "chart/arrow_behaviour.h"
#include "chart/note_flight.h"
#include "platform/time.h"

namespace {
lb::Transform& bar_of(Hold_Bar_Behaviour& b) {
    if (auto* o = b.bar_rect.get()) return o->transform;
    return b.object().transform;
}
}  // namespace

void Hold_Bar_Behaviour::Apply_Hold_Long(int32_t hold_long, float arr_Padding, float hold_speed) {
    padding_at = arr_Padding;
    Bar_Speed = hold_speed;
    lb::Transform& t = bar_of(*this);
    Move_To_Vec = lb::Vec2(t.size.x, 0);
    const float step = step_length;
    const float length = static_cast<float>(hold_long) * step;
    t.size = lb::Vec2(t.size.x, length);
    Hold_Long = hold_long;
    passing = padding_at + (length - step);
}

void Hold_Bar_Behaviour::Set_Bar_Color(lb::Color cl) {
    if (auto* i = Hold_bar.get()) i->color = cl;
    if (auto* i = ssc_img.get()) i->color = cl;
}

void Hold_Bar_Behaviour::Mouving_The_Bar() {
    lb::Transform& t = bar_of(*this);
    t.size = lb::move_towards(t.size, Move_To_Vec, lb::Time::delta() * Bar_Speed * lb::flight::kUnitsPerSpeed);
    if (t.size.y > passing) return;
    // One step per frame at most; the next mark is one step lower.
    const float step = step_length;
    // Hold_Long is still the old count here, hence two steps off. Three steps of 500 with padding
    // 100 start at length 1500 with marks at 1100, 600 and 100, so the hold ends with 100 units of
    // bar left.
    passing = padding_at + (static_cast<float>(Hold_Long) * step - 2 * step);
    Hold_Long -= 1;
    Arrow_Behaviour* arrow = Hold_Arrow.get();
    if (arrow) arrow->Hold_arrow_step();
    if (Hold_Long == 0) {
        if (arrow) arrow->Hold_Ended();
        Move = false;
    }
}

void Hold_Bar_Behaviour::on_update() {
    if (Move) Mouving_The_Bar();
}
