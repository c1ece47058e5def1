/*
 * Moves one opponent arrow down to its target line and reports the arrival once. Set_Up_Arrow
 * places and starts it, but note_time is not among its arguments and has to be set separately,
 * since the flight is steered by it while the music plays. The start must lie above the end,
 * because arrival is tested as y at or below the target.
 */
#include "chart/enemy_arrow.h"

#include <algorithm>

#include "chart/note_flight.h"
#include "chart/read_character_story.h"
#include "platform/time.h"

lb::Transform& Enemy_Arrow::rect() {
    if (auto* o = rect_transform.get()) return o->transform;
    return object().transform;
}

void Enemy_Arrow::Set_Up_Arrow(Read_Character_Story* cont, int32_t Arrow, lb::Vec2 start,
                               lb::Vec2 end, float speed) {
    object().set_active(true);
    if (!controller) controller = cont;
    Speed = speed;
    start_Pos = start;
    end_Pos = end;
    Arrow_Index = Arrow;
    rect().position = lb::Vec3(start.x, start.y, 0);
    move_Arrow = true;
}

void Enemy_Arrow::Set_Up_Arrow_Look(int32_t new_Btn_Look, lb::Sprite sp) {
    if (new_Btn_Look == Arrow_Index) return;
    if (auto* img = Arrow_Img.get()) img->sprite = sp;   // colours stay as authored
}

void Enemy_Arrow::on_update() {
    if (!move_Arrow) return;
    lb::Transform& t = rect();
    // As the player's arrows: by the music while it plays, so each arrival
    // (the camera's turn, the rival's pose) lands on its beat.
    float step = (Speed * lb::flight::kUnitsPerSpeed) * lb::Time::delta();
    float now = 0;
    if (Read_Character_Story* c = controller.get(); c && c->shown_time(now))
        step = std::max(0.0f, t.position.y - (end_Pos.y + lb::flight::distance_to_go(note_time, now, Speed)));
    // With the target at y 100, 300 units still to go and the arrow at 450, the step is 50. An
    // arrow already lower than its due place gets step 0 and waits.
    const lb::Vec2 p = lb::move_towards(lb::Vec2(t.position.x, t.position.y), end_Pos, step);
    t.position = lb::Vec3(p.x, p.y, 0);
    if (p.y <= end_Pos.y) {
        if (auto* c = controller.get()) c->Enemy_Note_Arrived(this, Arrow_Index);
        move_Arrow = false;
    }
}
