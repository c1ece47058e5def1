// The autoplay bot of the runner and the desktop game's --autoplay: it looks
// at the player's lanes and presses each note as its arrow reaches the
// target line, holding hold notes until they end.
#pragma once

#include <functional>

#include "platform/engine.h"
#include "platform/input.h"

class Arrow_Mouving_Controller;

namespace lb {

class AutoplayBot {
public:
    // key(lane key, down) is called for each press and release to send.
    void step(const std::function<void(Key, bool)>& key);

private:
    struct Lane {
        bool down = false;
        bool hold = false;
        int frames = 0;
        const void* arrow = nullptr;
    };
    Lane lanes_[4];
    Ref<Arrow_Mouving_Controller> controller_;
};

}  // namespace lb
