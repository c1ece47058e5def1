// Keeps one app-open ad loaded and shows it when the app comes back to the
// foreground. Also owns the suppression flag that every other full-screen ad
// (and the rate prompt) raises, so an app-open ad never lands on top of them
// or on the resume their closing causes.
// Given names: laod_calls counts loads; can_call = a resume may show an ad now.
// Instance(), tmp and instance come from lb::PersistentInstance.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "ads/persistent_instance.h"
#include "platform/app_open_ads.h"
#include "platform/engine.h"
#include "platform/routine.h"

class Admob_Manager : public lb::PersistentInstance<Admob_Manager> {
public:
    Admob_Manager();

    static constexpr std::string_view kHolderName = "Admob_Manager";

    std::string AD_UNIT_ID;                     // app-open unit (a setting, see default_unit_id)
    std::shared_ptr<lb::AppOpenAd> ad;          // the loaded ad, or none
    bool ShowingAD = false;                     // between presented and dismissed
    int32_t laod_calls = 0;                     // loads since the last presented ad
    int32_t load_limits = 20;                   // most loads the resume path may have made
    bool trying_to_show = false;                // show asked, not yet dismissed or failed
    bool can_show_ads = true;                   // the ad service's answer, taken at start
private:
    bool _other_ads_showing = false;            // through other_ads_showing()
public:
    bool can_call = true;                       // false from presented until 2 s after close
    lb::RoutineHandle recallRoutine;            // the running 2-second timer
    lb::RoutineHandle ShowRoutine;              // the running 6-second release timer

    // The unit id new managers start with: $LANEBEAT_APP_OPEN_UNIT when set,
    // else a test unit. Setting it also updates the live manager.
    static std::string default_unit_id();
    static void set_default_unit_id(std::string_view unit_id);

    bool isShowingAd() const { return ShowingAD || trying_to_show; }
    bool other_ads_showing() const { return _other_ads_showing; }
    // Raises the flag at once whatever is written; writing false lowers it
    // 6 s of real time later unless another write comes first.
    void set_other_ads_showing(bool value);

    void LoadAd();
    void ShowAdIfAvailable();

    void HandleAdDidPresentFullScreenContent();
    void HandleAdDidDismissFullScreenContent();
    void HandleAdFailedToPresentFullScreenContent(const lb::AdError& error);

    lb::Routine wait_before_recall();
    lb::Routine wait_before_show();

    void on_start() override;
    void on_app_pause(bool pauseStatus) override;

private:
    bool IsAdAvailable() const { return ad != nullptr; }
    void restart_recall_wait();

    // The ad being shown stays alive here until the next show: its own
    // report handlers run inside it while they drop `ad`.
    std::shared_ptr<lb::AppOpenAd> presenting_;
};
