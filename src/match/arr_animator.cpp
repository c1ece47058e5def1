#include "match/arr_animator.h"

#include "match/game_ui_controller.h"

// Any hold in progress keeps every receptor pressed, not only the held lane.
void Arr_Animator::Press_Ended() {
    if (!animator) return;
    if (controller && controller->is_Hold_Arrow()) return;
    animator->play("Idle");
}

bool Arr_Animator::on_event(std::string_view name) {
    if (name == "Press_Ended") { Press_Ended(); return true; }
    return false;
}
