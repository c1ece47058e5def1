// Physical keys to the engine's keys: the fixed menu meanings plus the
// player's bindings. Shared by every backend that sees physical keys (SDL,
// and the headless app's tests) so they map alike.
#pragma once

#include "platform/input.h"

namespace lb {

// Up to two keys for one physical key or pad button: a fixed menu meaning
// (an arrow is NavLeft, Escape is Escape and Back, ...) and the action bound
// to it. Answers how many were written.
int keys_for_physical(InputDevice device, int32_t code, const KeyBindings& bindings, Key out[2]);

// Escape and the pad's back button end a capture without binding.
bool cancels_capture(InputDevice device, int32_t code);

}  // namespace lb
