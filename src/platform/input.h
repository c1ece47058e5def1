// Keys the game and the engine know about. Keyboard keys, gamepad buttons
// and the phone's back key (reported as Escape) all map to these.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>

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
    Restart,         // R, the pad's back button: held in a song, starts it over
    Count
};

bool key_held(Key key);   // whether the key is held down this frame

// --- key bindings --------------------------------------------------------
// The lanes, pause and restart are the player's to bind, on the keyboard and on a
// gamepad, two keys each. A keyboard key is named by its USB HID usage (its
// place on the keyboard, whatever the layout prints on it); a pad button by
// PadButton. The menu meanings stay fixed whatever is bound: arrows and
// d-pad move the focus, Enter / Space / south press, Escape / east / back go
// back; Escape and the pad's back button cannot be bound (they cancel), but
// the pad's back button is restart's default: it goes back in a menu too.
enum class PlayAction : uint8_t { Lane1, Lane2, Lane3, Lane4, Pause, Restart, Count };
enum class InputDevice : uint8_t { Keyboard, Pad };
enum PadButton : int32_t {
    PadSouth, PadEast, PadWest, PadNorth, PadBack, PadGuide, PadStart, PadLeftStick, PadRightStick,
    PadLeftShoulder, PadRightShoulder, PadUp, PadDown, PadLeft, PadRight, PadButtonCount
};
namespace hid {   // the keyboard usages the game names
constexpr int32_t A = 4, D = 7, F = 9, J = 13, K = 14, P = 19, R = 21, Enter = 40, Escape = 41, Space = 44, F11 = 68,
                  Right = 79, Left = 80, Down = 81, Up = 82, KeypadEnter = 88, Last = 231;
}

struct KeyBindings {
    static constexpr int kSlots = 2;
    static constexpr int32_t kNone = -1;
    std::array<std::array<int32_t, kSlots>, size_t(PlayAction::Count)> keyboard{}, pad{};

    static KeyBindings defaults();   // D F J K and the arrows, P, R; X A Y B and the d-pad, Start, Back
    // Binds `code` to the action's slot; a slot elsewhere that held it is
    // emptied, so a key is moved, never bound twice. False for a key that
    // cannot be bound (the slot keeps what it had).
    bool bind(InputDevice device, PlayAction action, int slot, int32_t code);
    static bool bindable(InputDevice device, int32_t code);
    PlayAction action_of(InputDevice device, int32_t code) const;   // PlayAction::Count: none
    int32_t& slot(InputDevice device, PlayAction action, int i);
    int32_t slot(InputDevice device, PlayAction action, int i) const;
    bool operator==(const KeyBindings&) const = default;
};

const KeyBindings& key_bindings();
void set_key_bindings(const KeyBindings& bindings);   // the platform's input uses them from the next key on
std::string key_name(InputDevice device, int32_t code);   // "D", "Left", "Pad A"; "-" for none

// The next key or pad button pressed goes to `on_key` instead of the game.
// Escape or the pad's back button call `on_cancel` instead.
void capture_next_key(std::function<void(InputDevice, int32_t)> on_key, std::function<void()> on_cancel);
void cancel_key_capture();
bool capturing_key();

}  // namespace lb
