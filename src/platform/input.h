// Keys the game and the engine know about. Keyboard keys, gamepad buttons
// and the phone's back key (reported as Escape) all map to these.
#pragma once
#include <cstdint>

namespace lb {

enum class Key : uint8_t {
    None,
    Escape,          // also the phone's back key
    Pause,           // P
    Lane1, Lane2, Lane3, Lane4,   // D F J K, the arrow keys, d-pad, face buttons
    Confirm,         // Enter / Space / gamepad south: presses the focused button
    // Menu navigation: the arrow keys and the d-pad move the focus between
    // buttons (the same keys play lanes in a song); Back is Escape, the
    // gamepad's east and back buttons on a menu.
    NavUp, NavDown, NavLeft, NavRight,
    Back,
    Count
};

bool key_held(Key key);   // whether the key is held down this frame

}  // namespace lb
