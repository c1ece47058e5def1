// Something drawn over the whole game by a desktop service (test ads, a
// notice) that can take the pointer while it is up, the way a phone's ad
// view sits above the game view.
#pragma once

#include "engine/backend.h"
#include "engine/draw_list.h"

namespace lb::desktop {

class Overlay {
public:
    virtual ~Overlay() = default;
    // Appends this frame's commands (canvas units) to `out`.
    virtual void draw(DrawList& out) = 0;
    // Offered every new pointer press; true = the overlay took it (its
    // release goes to the overlay too).
    virtual bool take_pointer(const InputEvent& down) = 0;
    virtual void pointer_up(const InputEvent& /*up*/) {}
    // Offered keys; true = taken (the game does not see the key).
    virtual bool take_key(Key /*key*/, bool /*down*/) { return false; }
};

}  // namespace lb::desktop
