/*
 * Times a player's taps against a looping click and turns the result into an audio offset. The
 * click's playback position is the clock for both the on-screen beat and the taps, so the two
 * share one time base. Tap() stores each distance from the nearest beat, summary() works the
 * statistics out afresh from those, and show() redraws the page from them and the saved flag, so
 * each change to the taps ends in show().
 */
#include "frontend/calibration_controller.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "frontend/number_text.h"
#include "frontend/settings_controller.h"
#include "platform/application.h"
#include "platform/time.h"
#include "state/music_controller.h"
#include "state/player_settings.h"

namespace {

// Takes a copy because sorting reorders it. An even count averages the middle pair: 10, 20, 30, 50
// gives 25.
float median_of(std::vector<float> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5f * (v[n / 2 - 1] + v[n / 2]);
}

using number_text::signed_ms;

}  // namespace

Tap_Summary summarise_taps(std::span<const float> taps_ms, int32_t warm_up, float outlier_ms) {
    Tap_Summary s;
    // A negative warm-up counts as 0, and a session shorter than the warm-up is dropped whole: 3
    // taps with a warm-up of 4 give dropped 3, used 0.
    const size_t first = std::min(taps_ms.size(), size_t(std::max(0, warm_up)));
    std::vector<float> rest(taps_ms.begin() + long(first), taps_ms.end());
    s.dropped = int32_t(first);
    if (rest.empty()) return s;
    // Outliers are judged from this first median, then the median is taken again without them.
    // With a limit of 90, taps 10, 20, 30, 200 have median 25, so 200 goes; the rest give median
    // 20 and spread 10.
    const float m = median_of(rest);
    std::vector<float> kept;
    for (float t : rest)
        if (std::fabs(t - m) <= outlier_ms) kept.push_back(t);
    s.dropped += int32_t(rest.size() - kept.size());
    s.used = int32_t(kept.size());
    s.median_ms = median_of(kept);
    std::vector<float> dist;
    for (float t : kept) dist.push_back(std::fabs(t - s.median_ms));
    s.spread_ms = median_of(dist);
    return s;
}

void Calibration_Controller::on_start() {
    // The clock measures against the offset the songs would use now.
    Player_Settings::apply_audio_offset();
    if (Music_Controller* m = Music_Controller::Instance()) m->Stop_Music();
    if (lb::AudioSource* c = click.get()) {
        c->loop = true;
        c->group = lb::AudioGroup::Effects;
        c->set_time(0);
        c->play();
    }
    show();
}

void Calibration_Controller::on_update() {
    lb::AudioSource* c = click.get();
    if (!c) return;
    const float t = c->time();
    // At t = 1.5 s with a 0.6 s beat, n is 2 and phase is 0.5, halfway to the next click.
    const int32_t n = int32_t(std::floor(t / beat));
    const float phase = (t - float(n) * beat) / beat;
    if (lb::Object* p = pulse.get()) {
        // Scale 1.28 on the click, shrinking to 1 a quarter of the way through the beat.
        const float pop = 1.0f + 0.28f * std::max(0.0f, 1.0f - phase * 4);
        p->transform.scale = {pop, pop};
    }
    // Starting from -1 makes beat 0 draw too; after that the text changes once per beat, not per
    // frame.
    if (n != shown_beat_) {
        shown_beat_ = n;
        if (beat_text) beat_text->set_text("", (n % beats_per_bar) + 1);
    }
}

void Calibration_Controller::Tap() {
    lb::AudioSource* c = click.get();
    if (!c || !c->is_playing()) return;
    // With a 0.6 s beat, a tap at 1.25 s is nearest to the click at 1.2 s and is stored as +50 ms;
    // one at 1.15 s is stored as -50.
    const float t = c->time();
    // Against the nearest click, early or late.
    const float off = t - std::round(t / beat) * beat;
    if (count_ == kMaxTaps) {
        // A long session keeps its latest taps, warm-up included in the count.
        std::rotate(taps_.begin() + warm_up, taps_.begin() + warm_up + 1, taps_.end());
        // The rotation put the oldest tap after the warm-up into the last slot; stepping back lets
        // the write below replace it and stay inside the array.
        --count_;
    }
    taps_[size_t(count_++)] = off * 1000.0f;
    saved_ = false;
    show();
}

Tap_Summary Calibration_Controller::summary() const {
    return summarise_taps(std::span<const float>(taps_.data(), size_t(count_)), warm_up, outlier_ms);
}

int32_t Calibration_Controller::suggested_offset_ms() const {
    // The taps were measured with the current offset in force, so their median is added to it: 20
    // ms now and taps 35 ms late suggest 55.
    const double now_ms = lb::audio_offset() * 1000.0;
    return std::clamp(int32_t(std::lround(now_ms + summary().median_ms)), -Player_Settings::kMaxOffsetMs,
                      Player_Settings::kMaxOffsetMs);
}

void Calibration_Controller::show() {
    const Tap_Summary s = summary();
    const bool ready = s.used >= enough;
    if (use_button) use_button->interactable = ready && !saved_;
    if (last_text) {
        if (count_ == 0) last_text->set_text("");
        else last_text->set_text("Last tap " + signed_ms(std::lround(taps_[size_t(count_ - 1)])));
    }
    if (status_text) {
        // Tested first, because saving also empties the taps and the warm-up prompt would
        // otherwise hide the confirmation.
        if (saved_) status_text->set_text("Saved. Songs from now on play with it.");
        else if (count_ < warm_up)
            status_text->set_text(lb::plays_by_touch() ? "Tap the pad on the beat" : "Tap any lane key on the beat");
        else if (!ready)
            status_text->set_text("Keep tapping: " + std::to_string(enough - s.used) + " more");
        else status_text->set_text(std::to_string(s.used) + " taps (" + std::to_string(s.dropped) + " left out)");
    }
    if (result_text) {
        if (saved_ && count_ == 0) {
            result_text->set_text("Audio offset saved: " + signed_ms(Player_Settings::audio_offset_ms()));
        } else if (!ready) {
            result_text->set_text("");
        } else {
            const long m = std::lround(s.median_ms), spread = std::lround(s.spread_ms);
            // Works on the rounded median, so 0.4 ms reads as on the click.
            const std::string when = m == 0 ? "on the click" : std::to_string(std::labs(m)) + (m > 0 ? " ms late" : " ms early");
            result_text->set_text("Taps " + when + ", spread " + std::to_string(spread) + " ms\nUse this: offset " +
                                  signed_ms(suggested_offset_ms()));
        }
    }
}

void Calibration_Controller::Use_This() {
    // Repeats the button's condition, since the event can call this directly.
    if (summary().used < enough) return;
    Player_Settings::set_audio_offset_ms(suggested_offset_ms());
    Player_Settings::apply_audio_offset();
    // The taps were measured against the old offset: start over on the new one.
    count_ = 0;
    saved_ = true;
    show();
}

void Calibration_Controller::Again() {
    count_ = 0;
    saved_ = false;
    show();
}

void Calibration_Controller::Back() {
    if (lb::AudioSource* c = click.get()) c->stop();
    Settings_Controller::reopen_on_start = true;
    lb::load_scene(back_scene);
}

bool Calibration_Controller::on_event(std::string_view name) {
    if (name == "Tap") { Tap(); return true; }
    if (name == "Use_This") { Use_This(); return true; }
    if (name == "Back") { Back(); return true; }
    return false;
}
