/*
 * Shows the key table and rebinds one slot at a time through a platform key capture. Choose()
 * marks the slot as waiting and arms the capture, which answers through took() or cancelled();
 * took() calls Choose() again for the same slot when the key does not suit. The waiting action and
 * column are set together and are both -1 when idle. Bindings are read from Player_Settings when
 * needed and written back as a whole set.
 */
#include "frontend/key_bindings_controller.h"

#include <string>

#include "state/music_controller.h"
#include "state/player_settings.h"

namespace {
// Indexed by the value of lb::PlayAction, so the order must match that enum and a new action needs
// a name here.
const char* const kActionNames[] = {"LANE 1", "LANE 2", "LANE 3", "LANE 4", "PAUSE", "RESTART"};

void click_sound() {
    if (Music_Controller* m = Music_Controller::Instance()) m->play_Click_Effect();
}
}  // namespace

void Key_Bindings_Controller::on_start() {
    if (page) page->set_active(false);
}

// A capture left armed would take the next screen's first key.
Key_Bindings_Controller::~Key_Bindings_Controller() {
    if (waiting()) lb::cancel_key_capture();
}

void Key_Bindings_Controller::Open() {
    // Leaves before return_to is hidden, so a missing page does not blank the screen.
    if (!page) return;
    click_sound();
    if (return_to) return_to->set_active(false);
    page->set_active(true);
    // Clears any waiting slot before refresh(), which would otherwise draw it as dots.
    stop_waiting();
    if (status_text) status_text->set_text("Choose a slot, then press the key");
    refresh();
}

void Key_Bindings_Controller::Close() {
    stop_waiting();
    if (page) page->set_active(false);
    if (return_to) return_to->set_active(true);
}

void Key_Bindings_Controller::refresh() {
    const lb::KeyBindings b = Player_Settings::key_bindings();
    for (int a = 0; a < kActions; ++a)
        for (int c = 0; c < kColumns; ++c) {
            lb::Text* t = cells[size_t(a)][size_t(c)].get();
            if (!t) continue;
            if (a == waiting_action_ && c == waiting_column_) {
                t->set_text("...");
                continue;
            }
            // The remainder turns a column into a slot of its device: with two slots each, column
            // 3 is the pad's slot 1, counting from 0.
            t->set_text(lb::key_name(device_of(c), b.slot(device_of(c), lb::PlayAction(a), c % lb::KeyBindings::kSlots)));
        }
}

void Key_Bindings_Controller::stop_waiting() {
    if (waiting()) lb::cancel_key_capture();
    waiting_action_ = waiting_column_ = -1;
    if (back_button) back_button->interactable = true;
}

void Key_Bindings_Controller::Choose(int action, int column) {
    if (action < 0 || action >= kActions || column < 0 || column >= kColumns) return;
    click_sound();
    // Choosing another slot while one is waiting drops the earlier capture, so only one is armed
    // at a time.
    stop_waiting();
    waiting_action_ = action;
    waiting_column_ = column;
    // The back button listens to Escape too; the capture takes Escape first,
    // but a pointer could still press it.
    if (back_button) back_button->interactable = false;
    if (status_text)
        status_text->set_text(std::string(device_of(column) == lb::InputDevice::Keyboard ? "Press a key for "
                                                                                         : "Press a pad button for ") +
                              kActionNames[action] + " (Escape cancels)");
    lb::Ref<Key_Bindings_Controller> self(this);
    lb::capture_next_key([self](lb::InputDevice d, int32_t code) { if (self) self->took(d, code); },
                         [self] { if (self) self->cancelled(); });
    refresh();
}

void Key_Bindings_Controller::took(lb::InputDevice device, int32_t code) {
    const int a = waiting_action_, c = waiting_column_;
    // A reply with no slot waiting is ignored; -1 must not reach the bindings or the name table.
    if (a < 0) return;
    // Cleared before any new Choose(), whose stop_waiting() would otherwise try to cancel a
    // capture that has already answered.
    waiting_action_ = waiting_column_ = -1;   // the capture is over
    if (device != device_of(c)) {
        // A pad button for a keyboard slot (or the other way round): keep waiting.
        Choose(a, c);
        return;
    }
    lb::KeyBindings b = Player_Settings::key_bindings();
    // Asked before bind(), because afterwards the key belongs to the new action.
    const lb::PlayAction moved_from = b.action_of(device, code);
    // Works on a local copy, so a refused key leaves the saved bindings untouched.
    if (!b.bind(device, lb::PlayAction(a), c % lb::KeyBindings::kSlots, code)) {
        if (status_text) status_text->set_text(lb::key_name(device, code) + " cannot be bound; choose another");
        Choose(a, c);
        return;
    }
    Player_Settings::set_key_bindings(b);
    if (back_button) back_button->interactable = true;
    if (status_text) {
        std::string s = lb::key_name(device, code) + " plays " + kActionNames[a];
        // Count means the key was free. Moving F from lane 2 to lane 1 adds "(moved from LANE 2)";
        // a key that stays with its action adds nothing.
        if (moved_from != lb::PlayAction::Count && int(moved_from) != a)
            s += std::string(" (moved from ") + kActionNames[int(moved_from)] + ")";
        status_text->set_text(s);
    }
    refresh();
}

void Key_Bindings_Controller::cancelled() {
    waiting_action_ = waiting_column_ = -1;
    if (back_button) back_button->interactable = true;
    if (status_text) status_text->set_text("Cancelled: nothing changed");
    refresh();
}

void Key_Bindings_Controller::Defaults() {
    click_sound();
    stop_waiting();
    // Replaces the whole set, keyboard and pad together, not just the slot that was waiting.
    Player_Settings::set_key_bindings(lb::KeyBindings::defaults());
    if (status_text) status_text->set_text("Back to D F J K, the arrows, P and R");
    refresh();
}
