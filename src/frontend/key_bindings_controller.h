// The key bindings page: the four lanes, pause and restart, two keyboard
// keys and two pad buttons each. Choose a slot, then press the key: a key bound elsewhere
// moves here; Escape (or the pad's back button) cancels; DEFAULTS puts back
// D F J K / the arrows, P, R and the pad's face buttons / d-pad, Start, Back. Saved
// at once and used by the platform's input from the next key on.
#pragma once

#include <array>
#include <string_view>

#include "platform/engine.h"
#include "platform/input.h"
#include "platform/ui.h"

class Key_Bindings_Controller : public lb::Component {
public:
    static constexpr int kActions = int(lb::PlayAction::Count);
    static constexpr int kColumns = 2 * lb::KeyBindings::kSlots;   // key 1, key 2, pad 1, pad 2
    lb::Ref<lb::Object> page;
    std::array<std::array<lb::Ref<lb::Text>, kColumns>, kActions> cells;
    lb::Ref<lb::Text> status_text;
    lb::Ref<lb::Button> back_button;
    lb::Ref<lb::Object> return_to;   // the page this one replaces while open (settings)

    void Open();
    void Close();
    void Choose(int action, int column);   // waits for the key
    void Defaults();
    bool waiting() const { return waiting_action_ >= 0; }

    void on_start() override;
    ~Key_Bindings_Controller() override;

    static lb::InputDevice device_of(int column) { return column < lb::KeyBindings::kSlots ? lb::InputDevice::Keyboard : lb::InputDevice::Pad; }

private:
    void took(lb::InputDevice device, int32_t code);
    void cancelled();
    void refresh();
    void stop_waiting();
    int waiting_action_ = -1, waiting_column_ = -1;
};
