// Optional trace of the judged events of a song (spawn, hit, wrong, miss,
// hold_step, hold_end, phrase_end). It only watches: public state of the
// schedulers, the arrows and the referee each frame, plus its own actions
// around the lane buttons' handlers. Attached only while a trace is on.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/engine.h"
#include "platform/ui.h"

class Arrow_Mouving_Controller;
class Read_Character_Story;
class Game_Behaviour;
class Arrow_Behaviour;

namespace lb {

class Song_Observer : public Component {
public:
    Ref<Arrow_Mouving_Controller> player;
    Ref<Read_Character_Story> opponent;
    Ref<Game_Behaviour> referee;

    // Puts the observer's actions around the controller's on the lane's
    // button: one before (to see the arrow that may be hit), one after.
    void watch_lane(Button* button, int lane);

    void on_start() override;
    void on_update() override;

    void before_press(int lane);
    void after_press(int lane);

private:
    struct ArrowWatch {
        Ref<Arrow_Behaviour> arrow;
        bool miss_seen = false;
        int32_t steps_left = 0;
    };
    void scan_spawns();
    void scan_arrows();
    void scan_holds();
    void scan_phrases();

    std::vector<ArrowWatch> arrows_;
    int32_t player_next_ = 0;
    int32_t player_chart_ = 0;
    int32_t opponent_next_ = 0;
    int32_t opponent_chart_ = 0;
    bool player_ended_ = false;
    bool opponent_ended_ = false;
    bool opponent_flag_ = false;

    // Around a press.
    int32_t hits_before_ = 0;
    int32_t misses_before_ = 0;
    float front_y_ = 0;

    Ref<Arrow_Behaviour> held_;
    int held_lane_ = 0;
};

}  // namespace lb
