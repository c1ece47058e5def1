/*
 * Plays the part of a phone's ad, review and vibration services with outcomes set in advance. A
 * request picks its outcome at once and posts its callback to one shared ScriptedClock, whose
 * tasks run from the engine's frame hook. Full-screen items post an app pause when they open and a
 * resume when they close, before the game's callback runs. ScriptedServices owns the clock and all
 * services; until install() has added the hook, no posted callback arrives.
 */
#include "headless/scripted_services.h"

#include <algorithm>
#include <limits>

#include "engine/engine_impl.h"
#include "engine/services.h"
#include "platform/log.h"
#include "platform/time.h"
#include "platform/trace.h"

namespace lb::headless {

std::string_view ad_mode_name(AdMode mode) {
    switch (mode) {
        case AdMode::Complete: return "complete";
        case AdMode::Skip: return "skip";
        case AdMode::Decline: return "decline";
    }
    // Reached only by a value outside the enum.
    return "complete";
}

bool parse_ad_mode(std::string_view text, AdMode& out) {
    // Compares against ad_mode_name, so both directions share one spelling. On failure `out` is
    // left untouched.
    for (AdMode m : {AdMode::Complete, AdMode::Skip, AdMode::Decline})
        if (text == ad_mode_name(m)) {
            out = m;
            return true;
        }
    return false;
}

// ---------------------------------------------------------------------------
// ScriptedClock

ScriptedClock::ScriptedClock() {
    tasks_.reserve(16);
    running_.reserve(16);
}

void ScriptedClock::post(double due, std::function<void()> task) {
    Task t{due, next_seq_++, std::move(task)};
    // Keeps the queue sorted by due time, then by posting order. A new task has the highest seq,
    // so with 1, 2, 2 and 3 waiting, another 2 goes in just before the 3.
    auto at = std::upper_bound(tasks_.begin(), tasks_.end(), t, [](const Task& a, const Task& b) {
        return a.due < b.due || (a.due == b.due && a.seq < b.seq);
    });
    tasks_.insert(at, std::move(t));
}

void ScriptedClock::post_next_frame(std::function<void()> task) {
    // Minus infinity is due at any time and sorts ahead of all timed tasks; seq still keeps such
    // tasks in posting order.
    post(-std::numeric_limits<double>::infinity(), std::move(task));
}

void ScriptedClock::run_due(double now) {
    // A hair of slack so that "1 s after" lands on the frame at exactly 1 s
    // despite the rounding of a sum of frame steps.
    const double limit = now + 1e-6;
    // The queue is sorted, so the due tasks are a prefix and counting can stop at the first later
    // one.
    size_t n = 0;
    while (n < tasks_.size() && tasks_[n].due <= limit) ++n;
    if (n == 0) return;
    running_.clear();
    // Due tasks leave the queue before any of them runs, because a running task may post again and
    // shift or reallocate tasks_.
    for (size_t i = 0; i < n; ++i) running_.push_back(std::move(tasks_[i]));
    tasks_.erase(tasks_.begin(), tasks_.begin() + long(n));
    // Tasks posted while these run wait for the next frame.
    std::vector<Task> batch;
    batch.swap(running_);
    for (auto& t : batch)
        if (t.run) t.run();
    batch.clear();
    // Gives the emptied vector back, so its capacity serves the next frame.
    running_.swap(batch);
}

void ScriptedClock::clear() {
    // Drops waiting tasks without running them. A batch that run_due has already taken out is not
    // affected.
    tasks_.clear();
}

// ---------------------------------------------------------------------------
// ScriptedAds

namespace {
ScriptedAdNetwork& no_network() {
    // Answers for an index out of range, so advertiser() can still return a reference. Placements
    // set on it appear in no record, since those are read from ironsource().
    static ScriptedAdNetwork none("none");
    return none;
}
}  // namespace

ScriptedAds::ScriptedAds(ScriptedClock& clock, std::vector<std::string> advertisers) : clock_(clock) {
    // At least one network must exist, or ironsource() would have nothing to index.
    if (advertisers.empty()) advertisers.emplace_back("ironSource");
    for (auto& name : advertisers) networks_.push_back(std::make_unique<ScriptedAdNetwork>(std::move(name)));
    // The last network is the fallback; the first one with the matching name replaces it. The
    // default list gives index 1.
    ironsource_ = int(networks_.size()) - 1;
    for (size_t i = 0; i < networks_.size(); ++i)
        if (networks_[i]->name() == "ironSource") {
            ironsource_ = int(i);
            break;
        }
    history_.reserve(64);
}

AdNetwork& ScriptedAds::advertiser(int index) {
    if (index < 0 || index >= int(networks_.size())) {
        log_error("ScriptedAds: advertiser " + std::to_string(index) + " requested, the list has " +
                  std::to_string(networks_.size()));
        return no_network();
    }
    return *networks_[size_t(index)];
}

void ScriptedAds::record(std::string_view kind, std::string_view placement, std::string_view outcome) {
    history_.push_back({std::string(kind), std::string(placement), std::string(outcome)});
    trace::emit("ad", {{"kind", kind}, {"placement", placement}, {"outcome", outcome}});
}

int ScriptedAds::count(std::string_view kind, std::string_view outcome) const {
    return int(std::count_if(history_.begin(), history_.end(),
                             [&](const Record& r) { return r.kind == kind && r.outcome == outcome; }));
}

void ScriptedAds::show_interstitial(std::function<void()> on_closed) {
    // Copied at the request, so the closing record names the same placement even if the game
    // changes it while the ad is up.
    std::string placement = ironsource().interstitial_placement();
    record("interstitial", placement, "requested");
    // A declined ad neither pauses the app nor calls on_closed; the caller hears nothing. Complete
    // and Skip act alike for an interstitial.
    if (mode_ == AdMode::Decline) {
        record("interstitial", placement, "declined");
        return;
    }
    ++open_ads_;
    services::post_app_pause(true);
    clock_.post(Time::real_time() + kScriptedAdSeconds,
                [this, placement = std::move(placement), done = std::move(on_closed)] {
                    // The ad is taken down, the resume posted and the record written before the
                    // callback, so the game may ask for another ad from inside it.
                    --open_ads_;
                    services::post_app_pause(false);
                    record("interstitial", placement, "closed");
                    if (done) done();
                });
}

void ScriptedAds::show_rewarded_video(std::function<void(bool, std::string_view)> on_done) {
    std::string placement = ironsource().rewarded_video_placement();
    record("rewarded", placement, "requested");
    // As with an interstitial, declining means on_done is never called, not that it is called with
    // false.
    if (mode_ == AdMode::Decline) {
        record("rewarded", placement, "declined");
        return;
    }
    // Fixed at the request: a set_mode() while the video is up affects only later ones.
    const bool completed = mode_ == AdMode::Complete;
    ++open_ads_;
    services::post_app_pause(true);
    clock_.post(Time::real_time() + kScriptedAdSeconds,
                [this, completed, placement = std::move(placement), done = std::move(on_done)] {
                    --open_ads_;
                    services::post_app_pause(false);
                    record("rewarded", placement, completed ? "completed" : "skipped");
                    // The advertiser reported is the ironsource() network, whichever networks the
                    // game has set up.
                    if (done) done(completed, ironsource().name());
                });
}

void ScriptedAds::show_banner_bottom_adaptive() {
    // A banner ignores the mode, does not pause the app and has no callback, so it needs no clock.
    banner_visible_ = true;
    record("banner", ironsource().banner_placement(), "shown");
}

void ScriptedAds::hide_banner() {
    banner_visible_ = false;
    record("banner", ironsource().banner_placement(), "hidden");
}

// ---------------------------------------------------------------------------
// ScriptedAppOpenAds

class ScriptedAppOpenAds::Ad final : public AppOpenAd, public std::enable_shared_from_this<Ad> {
public:
    // Keeps a plain pointer to the service plus a weak handle on its alive_ token, which expires
    // when the service is destroyed.
    Ad(ScriptedAppOpenAds& owner, std::string unit) : owner_(&owner), alive_(owner.alive_), unit_(std::move(unit)) {}
    void show() override {
        // Must come before any use of owner_, which dangles once the token has expired. This
        // failure is reported at once, as there is no clock left to post to.
        if (alive_.expired()) {
            auto handler = on_failed_to_present;
            if (handler) handler(AdError{"The ad service is gone"});
            return;
        }
        // shared_from_this() needs an ad already held by a shared_ptr, which load() ensures by
        // using make_shared.
        owner_->show(shared_from_this());
    }
    const std::string& unit() const { return unit_; }
    bool used = false;

private:
    ScriptedAppOpenAds* owner_;
    std::weak_ptr<char> alive_;
    std::string unit_;
};

void ScriptedAppOpenAds::initialize(std::function<void()> on_done) {
    initialized_ = true;
    // initialized() is true straight away, while the callback waits for the next frame.
    clock_.post_next_frame([done = std::move(on_done)] {
        if (done) done();
    });
}

void ScriptedAppOpenAds::load(std::string_view unit_id, ScreenOrientation orientation, const AdRequest&,
                              std::function<void(std::shared_ptr<AppOpenAd>, std::optional<AdError>)> on_loaded) {
    ++loads_;
    last_unit_ = std::string(unit_id);
    last_orientation_ = orientation;
    // The outcome is fixed here, so set_load_succeeds() does not change a load already under way.
    const bool ok = load_ok_;
    // The unit is captured by value, because another load may overwrite last_unit_ before this one
    // is delivered.
    clock_.post_next_frame([this, ok, unit = last_unit_, done = std::move(on_loaded)] {
        ++loads_delivered_;
        if (!done) return;
        if (ok) done(std::make_shared<Ad>(*this, unit), std::nullopt);
        else done(nullptr, AdError{"No fill"});
    });
}

void ScriptedAppOpenAds::show(const std::shared_ptr<Ad>& ad) {
    ++shows_;
    // A refused presentation leaves `used` false, so the same ad can be shown again after
    // set_present_succeeds(true).
    if (ad->used || !present_ok_) {
        const char* reason = ad->used ? "The ad has already been shown" : "The ad could not be presented";
        clock_.post_next_frame([this, ad, reason] {
            ++failed_;
            trace::emit("ad", {{"kind", "app_open"}, {"placement", ad->unit()}, {"outcome", "failed"}});
            auto handler = ad->on_failed_to_present;   // the handler may replace itself
            if (handler) handler(AdError{reason});
        });
        return;
    }
    // Marked when the show is accepted, not when the ad appears, so a second show() in the same
    // frame already fails.
    ad->used = true;
    // `ad` is held by the tasks: the game drops its own copy inside the handlers.
    clock_.post_next_frame([this, ad] {
        on_screen_ = true;
        ++presented_;
        services::post_app_pause(true);
        trace::emit("ad", {{"kind", "app_open"}, {"placement", ad->unit()}, {"outcome", "shown"}});
        // Copied before the call, since the handler may replace or clear itself on the ad while it
        // runs.
        auto handler = ad->on_presented;
        if (handler) handler();
        // Posted from inside the presenting task, so the second counts from when the ad appears.
        // An ad shown at 5.0 s at 60 fps appears at about 5.017 s and closes at about 6.017 s.
        clock_.post(Time::real_time() + kScriptedAdSeconds, [this, ad] {
            on_screen_ = false;
            ++dismissed_;
            services::post_app_pause(false);
            trace::emit("ad", {{"kind", "app_open"}, {"placement", ad->unit()}, {"outcome", "closed"}});
            auto dismissed = ad->on_dismissed;
            if (dismissed) dismissed();
        });
    });
}

// ---------------------------------------------------------------------------
// ScriptedReview

class ScriptedReview::Client final : public ReviewClient {
public:
    // Holds the service's state weakly, so a client does not keep it alive and can tell when it
    // has gone.
    explicit Client(std::weak_ptr<State> state) : state_(std::move(state)) {}

    void request_review_flow(std::function<void(std::shared_ptr<ReviewInfo>, std::optional<std::string>)> on_done) override {
        auto r = state_.lock();
        if (!r) {
            if (on_done) on_done(nullptr, std::string("review service gone"));
            return;
        }
        ++r->requests;
        const bool ok = r->request_ok;
        // Captures only the outcome and the callback, so delivery does not depend on the state
        // still existing.
        r->clock.post_next_frame([ok, done = std::move(on_done)] {
            if (!done) return;
            if (ok) done(std::make_shared<ReviewInfo>(), std::nullopt);
            else done(nullptr, std::string("review request failed"));
        });
    }

    void launch_review_flow(std::shared_ptr<ReviewInfo> info, std::function<void(std::optional<std::string>)> on_done) override {
        auto r = state_.lock();
        if (!r) {
            if (on_done) on_done(std::string("review service gone"));
            return;
        }
        // Counts attempts, including those that fail below; `completed` counts only the sheets
        // that ran their time.
        ++r->launches;
        // A null info fails even when launches are set to succeed, and then the app is not paused.
        const bool ok = r->launch_ok && info != nullptr;
        if (!ok) {
            std::string why = info ? "review launch failed" : "no review info to launch";
            r->clock.post_next_frame([why = std::move(why), done = std::move(on_done)] {
                if (done) done(why);
            });
            return;
        }
        // The review sheet covers the app like a full-screen ad does.
        services::post_app_pause(true);
        std::weak_ptr<State> weak = state_;
        r->clock.post(Time::real_time() + kScriptedAdSeconds, [weak, done = std::move(on_done)] {
            // Only the counter depends on the service; the resume and the callback must happen
            // either way, or the app would stay paused.
            if (auto s = weak.lock()) ++s->completed;
            services::post_app_pause(false);
            if (done) done(std::nullopt);
        });
    }

private:
    std::weak_ptr<State> state_;
};

std::unique_ptr<ReviewClient> ScriptedReview::make_client() { return std::make_unique<Client>(state_); }

// ---------------------------------------------------------------------------
// RecordingVibration

void RecordingVibration::note(int ms) {
    ++count_;
    // After 4096 pulses the list stops growing while count_ goes on, so pulse 4097 shows only in
    // count().
    if (pulses_.size() < kKept) pulses_.push_back(ms);
}

// ---------------------------------------------------------------------------
// ScriptedServices

ScriptedServices::ScriptedServices() : ads(clock), app_open(clock), review(clock) {}

// The frame hook and the review factory capture `this`, so they must be unplugged before the
// members go.
ScriptedServices::~ScriptedServices() { uninstall(); }

bool ScriptedServices::set_mode(std::string_view mode) {
    AdMode m;
    if (!parse_ad_mode(mode, m)) return false;
    ads.set_mode(m);
    return true;
}

void ScriptedServices::install() {
    // A nonzero hook_ means installed, so a second call does nothing. Without a current engine
    // nothing is plugged in and installed() stays false.
    if (hook_ || !current()) return;
    services::set_ads(&ads);
    services::set_app_open_ads(&app_open);
    services::set_vibration(&vibration);
    services::set_review_factory([this] { return review.make_client(); });
    // The one place that drives the clock: real time decides what is due, once per hook call.
    hook_ = services::add_frame_hook([this] { clock.run_due(Time::real_time()); });
    // Remembered so that uninstall() does not strip the services from a different engine that has
    // become current.
    engine_ = current();
}

void ScriptedServices::notify_unsaved(std::string text) { log_error(text); }

void ScriptedServices::uninstall() {
    if (!hook_) return;
    // Only the engine we were plugged into; it may be gone already.
    if (current() && current() == engine_) {
        services::remove_frame_hook(hook_);
        services::set_ads(nullptr);
        services::set_app_open_ads(nullptr);
        services::set_vibration(nullptr);
        services::set_review_factory(nullptr);
    }
    // Reset even if the engine has gone, so install() can be used again with a new one. Callbacks
    // still waiting are dropped uncalled.
    hook_ = 0;
    engine_ = nullptr;
    clock.clear();
}

}  // namespace lb::headless
