/*
 * Runs the app-open ad cycle: the start loads an ad, a resume shows it, and its closing or failure
 * drops it and asks for the next. A resume shows nothing while the ad service's answer was no,
 * while other ads hold the suppression flag up, or until the timer after a close sets can_call
 * again. Ad reports arrive through callbacks that hold a Ref to the manager and do nothing once it
 * is gone.
 */
#include "ads/admob_manager.h"

#include <cstdlib>

#include "platform/ads.h"
#include "platform/log.h"

namespace {
// A made-up unit: real builds pass theirs through the environment.
constexpr std::string_view kTestUnit = "test-app-open-unit";

std::string& default_unit() {
    static std::string unit = [] {
        // Read once, at the first call; an empty variable counts as unset and gives kTestUnit.
        const char* env = std::getenv("LANEBEAT_APP_OPEN_UNIT");
        return std::string(env && *env ? env : kTestUnit);
    }();
    return unit;
}
}  // namespace

Admob_Manager::Admob_Manager() : AD_UNIT_ID(default_unit()) {}

std::string Admob_Manager::default_unit_id() { return default_unit(); }

void Admob_Manager::set_default_unit_id(std::string_view unit_id) {
    default_unit() = std::string(unit_id);
    // Uses instance, not Instance(), so setting a unit does not create a manager. An ad already
    // loaded stays; the new unit counts from the next load.
    if (Admob_Manager* m = instance.get()) m->AD_UNIT_ID = default_unit();
}

void Admob_Manager::on_start() {
    lb::app_open_ads().initialize([] {});
    can_show_ads = lb::ads().can_show_ads();
    if (can_show_ads) LoadAd();
}

void Admob_Manager::LoadAd() {
    if (IsAdAvailable()) return;
    ++laod_calls;
    lb::Ref<Admob_Manager> self(this);
    lb::app_open_ads().load(AD_UNIT_ID, lb::ScreenOrientation::Portrait, lb::AdRequest{},
                            [self](std::shared_ptr<lb::AppOpenAd> loaded, std::optional<lb::AdError> error) {
                                // A failed load is retried by the next resume; nothing to say.
                                if (error || !loaded) return;
                                if (Admob_Manager* m = self.get()) m->ad = std::move(loaded);
                            });
}

void Admob_Manager::ShowAdIfAvailable() {
    if (ShowingAD || !can_call) return;
    if (IsAdAvailable()) {
        lb::Ref<Admob_Manager> self(this);
        ad->on_presented = [self] {
            if (Admob_Manager* m = self.get()) m->HandleAdDidPresentFullScreenContent();
        };
        ad->on_dismissed = [self] {
            if (Admob_Manager* m = self.get()) m->HandleAdDidDismissFullScreenContent();
        };
        ad->on_failed_to_present = [self](const lb::AdError& e) {
            if (Admob_Manager* m = self.get()) m->HandleAdFailedToPresentFullScreenContent(e);
        };
        presenting_ = ad;
        // Raised before show(): a client that reports a failure from inside
        // show() must not leave it stuck up.
        trying_to_show = true;
        presenting_->show();
        return;
    }
    // Tests the loads already made: at 20 one more is asked for, making 21, and from then on
    // resumes stop asking. A presented ad sets the count back to 0.
    if (laod_calls <= load_limits) LoadAd();
}

void Admob_Manager::HandleAdDidPresentFullScreenContent() {
    can_call = false;
    ShowingAD = true;
    laod_calls = 0;
}

void Admob_Manager::HandleAdDidDismissFullScreenContent() {
    lb::log_info("Closed app open ad");
    // Must be empty before LoadAd(), which returns at once while an ad is held.
    ad = nullptr;
    ShowingAD = false;
    trying_to_show = false;
    LoadAd();
    restart_recall_wait();
}

void Admob_Manager::HandleAdFailedToPresentFullScreenContent(const lb::AdError& error) {
    std::string line = "Failed to present the ad (reason: ";
    line += error.message;
    line += ")";
    lb::log_info(line);
    ad = nullptr;
    LoadAd();
    trying_to_show = false;
    restart_recall_wait();
}

void Admob_Manager::restart_recall_wait() {
    stop_routine(recallRoutine);
    recallRoutine = start_routine(wait_before_recall());
}

lb::Routine Admob_Manager::wait_before_recall() {
    co_await lb::wait_real_seconds(2);
    can_call = true;
}

lb::Routine Admob_Manager::wait_before_show() {
    co_await lb::wait_real_seconds(6);
    _other_ads_showing = false;
}

void Admob_Manager::set_other_ads_showing(bool value) {
    _other_ads_showing = true;
    // Either value cancels a pending release: false at 0 s then true at 4 s keeps the flag up;
    // false at 0 s and again at 4 s lowers it at 10 s.
    if (ShowRoutine) {
        stop_routine(ShowRoutine);
        ShowRoutine = {};
    }
    if (!value) ShowRoutine = start_routine(wait_before_show());
}

void Admob_Manager::on_app_pause(bool pauseStatus) {
    if (pauseStatus) return;
    // A resume held back here is dropped, not queued; a loaded ad waits for a later one.
    if (!_other_ads_showing && can_show_ads) ShowAdIfAvailable();
}
