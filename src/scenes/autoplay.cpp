#include "scenes/autoplay.h"

#include "chart/arrow_behaviour.h"
#include "chart/arrow_mouving_controller.h"
#include "match/game_behaviour.h"
#include "platform/engine.h"
#include "platform/time.h"

namespace lb {

void AutoplayBot::step(const std::function<void(Key, bool)>& key) {
    // Looked up again after every scene change; the handle notices the old one went.
    if (!controller_) controller_ = find_object_of_type<Arrow_Mouving_Controller>();
    Arrow_Mouving_Controller* amc = controller_.get();
    for (int i = 0; i < 4; ++i) {
        Lane& l = lanes_[i];
        const Key k = Key(int(Key::Lane1) + i);
        if (!amc) {
            if (l.down) { key(k, false); l = Lane{}; }
            continue;
        }
        auto& list = amc->lane_list(i + 1);
        Arrow_Behaviour* front = nullptr;
        for (auto& r : list)
            if (r) { front = r.get(); break; }
        if (l.down) {
            ++l.frames;
            const bool still_holding = l.hold && front == l.arrow && front && front->hold_arrow_state;
            if (l.frames >= 2 && !still_holding) { key(k, false); l = Lane{}; }
            continue;
        }
        if (!front || Time::scale() == 0) continue;
        const float y = front->rect().position.y;
        // Pressed when drawn within half a frame's travel of the line, at
        // the frame rate it runs at; the press lands in the next frame, the
        // one the picture is drawn for.
        const float step = 10.0f * front->Speed * Time::unscaled_delta();
        if (y <= amc->Equivilant_Y + step * 0.5f && y >= amc->Equivilant_Y - 250) {
            key(k, true);
            l.down = true;
            l.frames = 0;
            l.arrow = front;
            l.hold = bool(front->hold_Bar);
        }
    }
}

}  // namespace lb
