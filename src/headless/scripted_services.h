// Stand-in advertising, app-open, review and vibration services for the
// headless runner and the tests. They behave like a phone's: full-screen ads
// send the app to the background while they are up, callbacks arrive on the
// main thread from a frame hook, and every outcome is scripted.
//
//   ScriptedServices s;            // after the engine (App) exists
//   s.install();                   // plugs all four into the engine
//   s.ads.set_mode(AdMode::Skip);  // from the next request on
//   ...
//   s.uninstall();                 // or let the destructor do it
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/services.h"
#include "platform/ads.h"
#include "platform/app_open_ads.h"
#include "platform/review.h"
#include "platform/vibration.h"

namespace lb {
class Engine;
}

namespace lb::headless {

// What every interstitial / rewarded video does: close (or complete) after
// 1 s, close before the end after 1 s, or never show at all.
enum class AdMode { Complete, Skip, Decline };

std::string_view ad_mode_name(AdMode mode);
// "complete" | "skip" | "decline"; false for anything else.
bool parse_ad_mode(std::string_view text, AdMode& out);

// Timed callbacks on the main thread, run from the engine's frame hook in
// order of due time (first posted first among equals).
class ScriptedClock {
public:
    ScriptedClock();
    void post(double due_real_time, std::function<void()> task);
    void post_next_frame(std::function<void()> task);
    void run_due(double now);
    void clear();
    size_t pending() const { return tasks_.size(); }

private:
    struct Task {
        double due;
        uint64_t seq;
        std::function<void()> run;
    };
    std::vector<Task> tasks_;
    std::vector<Task> running_;
    uint64_t next_seq_ = 0;
};

// How long a scripted full-screen ad stays up, in seconds of real time.
inline constexpr double kScriptedAdSeconds = 1.0;

class ScriptedAdNetwork final : public AdNetwork {
public:
    explicit ScriptedAdNetwork(std::string name) : name_(std::move(name)) {}
    const std::string& name() const override { return name_; }
    void set_banner_placement(std::string_view p) override { banner_ = p; ++changes_; }
    void set_interstitial_placement(std::string_view p) override { interstitial_ = p; ++changes_; }
    void set_rewarded_video_placement(std::string_view p) override { rewarded_ = p; ++changes_; }

    const std::string& banner_placement() const { return banner_; }
    const std::string& interstitial_placement() const { return interstitial_; }
    const std::string& rewarded_video_placement() const { return rewarded_; }
    int placement_changes() const { return changes_; }

private:
    std::string name_;
    std::string banner_, interstitial_, rewarded_;
    int changes_ = 0;
};

class ScriptedAds final : public AdService {
public:
    struct Record {
        std::string kind;        // interstitial | rewarded | banner
        std::string placement;   // the ironSource placement current at the time
        std::string outcome;     // requested | closed | completed | skipped | declined | shown | hidden
    };

    // Advertiser names in mediation order; the one named "ironSource" is the
    // one whose placements are reported (the last one when none is).
    explicit ScriptedAds(ScriptedClock& clock,
                         std::vector<std::string> advertisers = {"AdMob", "ironSource", "HouseAds"});

    void set_mode(AdMode mode) { mode_ = mode; }
    AdMode mode() const { return mode_; }
    void set_can_show_ads(bool allowed) { can_show_ = allowed; }

    void initialize() override { ++initialize_calls_; }
    bool can_show_ads() override { return can_show_; }
    void show_interstitial(std::function<void()> on_closed) override;
    void show_rewarded_video(std::function<void(bool completed, std::string_view advertiser)> on_done) override;
    void show_banner_bottom_adaptive() override;
    void hide_banner() override;
    int advertiser_count() override { return int(networks_.size()); }
    AdNetwork& advertiser(int index) override;
    int ironsource_index() override { return ironsource_; }

    ScriptedAdNetwork& network(int index) { return *networks_.at(size_t(index)); }
    ScriptedAdNetwork& ironsource() { return *networks_[size_t(ironsource_)]; }
    int initialize_calls() const { return initialize_calls_; }
    bool banner_visible() const { return banner_visible_; }
    bool full_screen_up() const { return open_ads_ > 0; }
    const std::vector<Record>& history() const { return history_; }
    int count(std::string_view kind, std::string_view outcome) const;
    void clear_history() { history_.clear(); }

private:
    void record(std::string_view kind, std::string_view placement, std::string_view outcome);

    ScriptedClock& clock_;
    std::vector<std::unique_ptr<ScriptedAdNetwork>> networks_;
    int ironsource_ = 0;
    AdMode mode_ = AdMode::Complete;
    bool can_show_ = true;
    bool banner_visible_ = false;
    int open_ads_ = 0;
    int initialize_calls_ = 0;
    std::vector<Record> history_;
};

class ScriptedAppOpenAds final : public AppOpenAdClient {
public:
    explicit ScriptedAppOpenAds(ScriptedClock& clock) : clock_(clock) {}

    void set_load_succeeds(bool ok) { load_ok_ = ok; }
    void set_present_succeeds(bool ok) { present_ok_ = ok; }

    void initialize(std::function<void()> on_done) override;
    void load(std::string_view unit_id, ScreenOrientation orientation, const AdRequest& request,
              std::function<void(std::shared_ptr<AppOpenAd>, std::optional<AdError>)> on_loaded) override;

    bool initialized() const { return initialized_; }
    int load_requests() const { return loads_; }
    int loads_delivered() const { return loads_delivered_; }
    int shows() const { return shows_; }
    int presented() const { return presented_; }
    int dismissed() const { return dismissed_; }
    int failed() const { return failed_; }
    bool on_screen() const { return on_screen_; }
    const std::string& last_unit_id() const { return last_unit_; }
    ScreenOrientation last_orientation() const { return last_orientation_; }

private:
    class Ad;
    void show(const std::shared_ptr<Ad>& ad);

    ScriptedClock& clock_;
    bool load_ok_ = true;
    bool present_ok_ = true;
    bool initialized_ = false;
    bool on_screen_ = false;
    int loads_ = 0, loads_delivered_ = 0, shows_ = 0, presented_ = 0, dismissed_ = 0, failed_ = 0;
    std::string last_unit_;
    ScreenOrientation last_orientation_ = ScreenOrientation::Landscape;
    std::shared_ptr<char> alive_ = std::make_shared<char>();   // ads handed out check it
};

class ScriptedReview {
public:
    explicit ScriptedReview(ScriptedClock& clock) : state_(std::make_shared<State>(clock)) {}

    void set_request_succeeds(bool ok) { state_->request_ok = ok; }
    void set_launch_succeeds(bool ok) { state_->launch_ok = ok; }

    // A new client for the game (the engine's review factory calls this).
    // A client that outlives this service fails every call.
    std::unique_ptr<ReviewClient> make_client();

    int requests() const { return state_->requests; }
    int launches() const { return state_->launches; }
    int completed_launches() const { return state_->completed; }

private:
    class Client;
    struct State {
        explicit State(ScriptedClock& c) : clock(c) {}
        ScriptedClock& clock;
        bool request_ok = true;
        bool launch_ok = true;
        int requests = 0, launches = 0, completed = 0;
    };
    std::shared_ptr<State> state_;
};

class RecordingVibration final : public Vibration {
public:
    RecordingVibration() { pulses_.reserve(kKept); }
    static constexpr int kDefaultPulse = -1;   // vibrate() is recorded as this
    void vibrate() override { note(kDefaultPulse); }
    void vibrate_ms(int milliseconds) override { note(milliseconds); }

    long count() const { return count_; }
    // The first pulses (no allocation once full: a song vibrates on every press).
    const std::vector<int>& pulses() const { return pulses_; }
    void clear() { pulses_.clear(); count_ = 0; }

private:
    static constexpr size_t kKept = 4096;
    void note(int ms);
    std::vector<int> pulses_;
    long count_ = 0;
};

class ScriptedServices final : public PlatformServices {
public:
    ScriptedServices();
    ~ScriptedServices() override;
    ScriptedServices(const ScriptedServices&) = delete;
    ScriptedServices& operator=(const ScriptedServices&) = delete;

    // Needs a running engine: the services are plugged into the current one.
    void install() override;
    void uninstall() override;
    bool installed() const { return hook_ != 0; }
    // No screen: notices are kept (the store logged its own already), a
    // failed save goes to the error log.
    void notify(std::string text) override { notices.push_back(std::move(text)); }
    void notify_unsaved(std::string text) override;
    std::vector<std::string> notices;
    // "complete" | "skip" | "decline"; false (mode unchanged) for anything else.
    bool set_mode(std::string_view mode);

    ScriptedClock clock;
    ScriptedAds ads;
    ScriptedAppOpenAds app_open;
    ScriptedReview review;
    RecordingVibration vibration;

private:
    int hook_ = 0;
    Engine* engine_ = nullptr;   // the engine we are plugged into
};

}  // namespace lb::headless
