// Key bindings: the table, its names, the physical-key map and the capture
// of the next key for rebinding.
#include <string>

#include "engine/engine_impl.h"
#include "engine/key_map.h"
#include "platform/input.h"

namespace lb {

namespace {

// Keeps a table of physical codes by action for keyboard and for pad, and turns a pressed code
// into engine keys. bind() refuses reserved codes and takes a code out of its old slot, so that
// action_of() finds one owner. keys_for_physical() joins that owner with the fixed menu meaning.
// The functions at the end work on the current engine; without one they do nothing or answer with
// the defaults.
std::string numbered(const char* prefix, int32_t n) {
    std::string s = prefix;
    s += std::to_string(n);
    return s;
}

// Lanes are mapped by arithmetic, so the lane actions must count up from 0 in the order of the
// keys from Lane1: action 2 gives Lane1 + 2. Count has no key; the caller must rule it out.
Key lane_key(PlayAction a) {
    if (a == PlayAction::Pause) return Key::Pause;
    if (a == PlayAction::Restart) return Key::Restart;
    return Key(int(Key::Lane1) + int(a));
}
}  // namespace

KeyBindings KeyBindings::defaults() {
    KeyBindings b;
    // Rows are indexed by PlayAction, so they must stand in the enum's order; kNone marks an empty
    // slot.
    b.keyboard = {{{hid::D, hid::Left}, {hid::F, hid::Down}, {hid::J, hid::Up}, {hid::K, hid::Right}, {hid::P, kNone}, {hid::R, kNone}}};
    // PadBack goes straight into the table, since bind() would refuse it.
    b.pad = {{{PadWest, PadLeft}, {PadSouth, PadDown}, {PadNorth, PadUp}, {PadEast, PadRight}, {PadStart, kNone}, {PadBack, kNone}}};
    return b;
}

bool KeyBindings::bindable(InputDevice d, int32_t code) {
    if (d == InputDevice::Keyboard) return code >= hid::A && code <= hid::Last && code != hid::Escape && code != hid::F11;
    return code >= 0 && code < PadButtonCount && code != PadBack && code != PadGuide;
}

// No range check: the action must be below Count and the slot valid. Writing through the reference
// also skips bind()'s tests, so it can leave one code in two places.
int32_t& KeyBindings::slot(InputDevice d, PlayAction a, int i) {
    return (d == InputDevice::Keyboard ? keyboard : pad)[size_t(a)][size_t(i)];
}
int32_t KeyBindings::slot(InputDevice d, PlayAction a, int i) const {
    return (d == InputDevice::Keyboard ? keyboard : pad)[size_t(a)][size_t(i)];
}

bool KeyBindings::bind(InputDevice d, PlayAction a, int i, int32_t code) {
    if (a >= PlayAction::Count || i < 0 || i >= kSlots) return false;
    if (code != kNone && !bindable(d, code)) return false;
    auto& table = d == InputDevice::Keyboard ? keyboard : pad;
    // Clear before writing, or the new entry would be wiped too. With the defaults, binding D to
    // the second action's first slot leaves the first action with Left alone and drops F.
    if (code != kNone)
        for (auto& row : table)
            for (int32_t& c : row)
                if (c == code) c = kNone;
    table[size_t(a)][size_t(i)] = code;
    return true;
}

PlayAction KeyBindings::action_of(InputDevice d, int32_t code) const {
    // Empty slots hold kNone, so searching for it would report the first action with a free slot.
    if (code == kNone) return PlayAction::Count;
    const auto& table = d == InputDevice::Keyboard ? keyboard : pad;
    for (size_t a = 0; a < table.size(); ++a)
        for (int32_t c : table[a])
            if (c == code) return PlayAction(a);
    return PlayAction::Count;
}

bool cancels_capture(InputDevice d, int32_t code) {
    return d == InputDevice::Keyboard ? code == hid::Escape : code == PadBack;
}

int keys_for_physical(InputDevice d, int32_t code, const KeyBindings& b, Key out[2]) {
    int n = 0;
    if (d == InputDevice::Keyboard) {
        switch (code) {
            case hid::Left: out[n++] = Key::NavLeft; break;
            case hid::Down: out[n++] = Key::NavDown; break;
            case hid::Up: out[n++] = Key::NavUp; break;
            case hid::Right: out[n++] = Key::NavRight; break;
            // Escape fills both places of out, so it returns before the lookup that could add a
            // third.
            case hid::Escape: out[n++] = Key::Escape; out[n++] = Key::Back; return n;
            case hid::Enter: case hid::KeypadEnter: case hid::Space: out[n++] = Key::Confirm; break;
            default: break;
        }
    } else {
        switch (code) {
            case PadLeft: out[n++] = Key::NavLeft; break;
            case PadDown: out[n++] = Key::NavDown; break;
            case PadUp: out[n++] = Key::NavUp; break;
            case PadRight: out[n++] = Key::NavRight; break;
            case PadSouth: out[n++] = Key::Confirm; break;
            case PadEast: out[n++] = Key::Back; break;
            // Back in a menu; in a song it is restart's (held), never a pause.
            case PadBack: out[n++] = Key::Back; break;
            default: break;
        }
    }
    if (const PlayAction a = b.action_of(d, code); a != PlayAction::Count) {
        // The game's key first: a lane press is what matters in a song.
        out[n] = out[0];
        // With the defaults, Left goes from {NavLeft} to {Lane1, NavLeft}, n = 2; D has no menu
        // meaning and gives {Lane1}, n = 1.
        out[0] = lane_key(a);
        ++n;
    }
    return n;
}

std::string key_name(InputDevice d, int32_t code) {
    if (code == KeyBindings::kNone) return "-";
    if (d == InputDevice::Pad) {
        static const char* const names[] = {"Pad A", "Pad B", "Pad X", "Pad Y", "Pad Back", "Pad Guide", "Pad Start",
                                            "Pad L3", "Pad R3", "Pad LB", "Pad RB", "Pad Up", "Pad Down", "Pad Left",
                                            "Pad Right"};
        // The code is the index, so the names must keep the order of the pad button codes.
        return code >= 0 && code < PadButtonCount ? std::string(names[code]) : numbered("Pad ", code);
    }
    if (code >= hid::A && code < hid::A + 26) return std::string(1, char('A' + code - hid::A));
    if (code >= 30 && code <= 38) return std::string(1, char('1' + code - 30));
    if (code >= 58 && code <= 69) return numbered("F", code - 57);
    switch (code) {
        case 39: return "0";
        case hid::Enter: return "Enter";
        case 42: return "Backspace";
        case 43: return "Tab";
        case hid::Space: return "Space";
        case 45: return "-";
        case 46: return "=";
        case 47: return "[";
        case 48: return "]";
        case 49: return "\\";
        case 51: return ";";
        case 52: return "'";
        case 53: return "`";
        case 54: return ",";
        case 55: return ".";
        case 56: return "/";
        case hid::Right: return "Right";
        case hid::Left: return "Left";
        case hid::Down: return "Down";
        case hid::Up: return "Up";
        case 224: return "Left Ctrl";
        case 225: return "Left Shift";
        case 226: return "Left Alt";
        case 228: return "Right Ctrl";
        case 229: return "Right Shift";
        case 230: return "Right Alt";
        default: return "Key " + std::to_string(code);
    }
}

// --- the running engine's table and capture --------------------------------

const KeyBindings& key_bindings() {
    // Built once, on the first call. With an engine the caller gets its live table instead, so
    // later changes show through the reference.
    static const KeyBindings fallback = KeyBindings::defaults();
    Engine* e = current();
    return e ? e->bindings : fallback;
}

void set_key_bindings(const KeyBindings& b) {
    if (Engine* e = current()) e->bindings = b;
}

// A second call replaces both callbacks without running the earlier pair. Without an engine
// neither is kept or called.
void capture_next_key(std::function<void(InputDevice, int32_t)> on_key, std::function<void()> on_cancel) {
    Engine* e = current();
    if (!e) return;
    e->capture_key = std::move(on_key);
    e->capture_cancel = std::move(on_cancel);
}

// Ends the wait silently: on_cancel is dropped, not called.
void cancel_key_capture() {
    if (Engine* e = current()) {
        e->capture_key = nullptr;
        e->capture_cancel = nullptr;
    }
}

bool capturing_key() {
    Engine* e = current();
    return e && e->capture_key != nullptr;
}

}  // namespace lb
