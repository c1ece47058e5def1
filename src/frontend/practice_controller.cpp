/*
 * Turns button presses on the practice page into changes of the shared practice session's options,
 * and writes the labels from those options. The step and toggle handlers edit the options in place
 * and then call refresh(), the one place the labels are set. Start() and Back() change no option:
 * they click and run the begin or leave callback if one is set.
 */
#include "frontend/practice_controller.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "state/music_controller.h"
#include "state/practice_session.h"

namespace {
void click_sound() {
    if (Music_Controller* m = Music_Controller::Instance()) m->play_Click_Effect();
}
}  // namespace

void Practice_Controller::Rate_Step(int32_t direction) {
    click_sound();
    Replay::Practice& o = practice_session().options;
    o.rate_percent = std::clamp(o.rate_percent + direction * Practice_Session::kRateStep, Practice_Session::kMinRate,
                                Practice_Session::kMaxRate);
    refresh();
}

void Practice_Controller::Start_Bar_Step(int32_t direction) {
    click_sound();
    Replay::Practice& o = practice_session().options;
    // The inner max keeps the upper bound at 0 or more, since std::clamp needs low <= high.
    o.start_bar = std::clamp(o.start_bar + direction, 0, std::max(0, last_start_bar));
    refresh();
}

void Practice_Controller::Length_Step(int32_t direction) {
    click_sound();
    Replay::Practice& o = practice_session().options;
    const int32_t n = int32_t(std::size(kLengths));
    int32_t at = int32_t(std::find(std::begin(kLengths), std::end(kLengths), o.bars) - std::begin(kLengths));
    // A length that is not in the table counts as the last entry, so a step down from it gives 16
    // bars.
    if (at >= n) at = n - 1;
    // Stops at both ends instead of wrapping: 4 bars is entry 2, so +1 gives 8, while +1 from the
    // last entry stays there.
    o.bars = kLengths[std::clamp(at + direction, 0, n - 1)];
    refresh();
}

void Practice_Controller::Toggle_Loop() {
    click_sound();
    practice_session().options.loop = !practice_session().options.loop;
    refresh();
}

void Practice_Controller::Start() {
    click_sound();
    if (begin) begin();
}

void Practice_Controller::Back() {
    click_sound();
    if (leave) leave();
}

void Practice_Controller::refresh() {
    Replay::Practice& o = practice_session().options;
    // The session may hold a bar beyond this song's last one: 40 with last_start_bar 31 becomes 31
    // and reads "BAR 32".
    o.start_bar = std::clamp(o.start_bar, 0, std::max(0, last_start_bar));
    if (rate_text) rate_text->set_text(std::to_string(o.rate_percent) + " %");
    if (start_bar_text) start_bar_text->set_text("BAR " + std::to_string(o.start_bar + 1));
    if (length_text)
        length_text->set_text(o.bars == 0 ? std::string("TO THE END")
                                          : std::to_string(o.bars) + (o.bars == 1 ? " BAR" : " BARS"));
    if (loop_text) loop_text->set_text(o.loop ? "ON" : "OFF");
}
