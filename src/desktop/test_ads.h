// Stand-in advertising for the desktop: clearly labelled test ads drawn over
// the game (interstitial with a close button, a rewarded video with a
// 5 second countdown and Skip, a bottom banner, an app-open ad). Full-screen
// ads send the app to the background while they are up, as a phone does;
// every callback reaches the game on the main thread. In decline mode nothing
// is shown and nothing is called back.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/desktop_options.h"
#include "platform/ads.h"
#include "platform/app_open_ads.h"
#include "platform/ui.h"
#include "sdl/overlay.h"
#include "sdl/sdl_services.h"

namespace lb::desktop {

using sdl::CallbackQueue;
using sdl::Overlay;

inline constexpr double kRewardedSeconds = 5.0;

class DesktopAdNetwork final : public AdNetwork {
public:
    explicit DesktopAdNetwork(std::string name) : name_(std::move(name)) {}
    const std::string& name() const override { return name_; }
    void set_banner_placement(std::string_view p) override { banner_ = p; }
    void set_interstitial_placement(std::string_view p) override { interstitial_ = p; }
    void set_rewarded_video_placement(std::string_view p) override { rewarded_ = p; }
    const std::string& banner_placement() const { return banner_; }
    const std::string& interstitial_placement() const { return interstitial_; }
    const std::string& rewarded_video_placement() const { return rewarded_; }

private:
    std::string name_, banner_, interstitial_, rewarded_;
};

// What the test ads look like and how they take input. Time comes from the
// caller (seconds of real time), so tests can drive it.
class TestAdOverlay final : public Overlay {
public:
    enum class Kind { None, Interstitial, Rewarded, AppOpen };
    // Outcome of the full-screen ad that just went away.
    struct Closed {
        Kind kind = Kind::None;
        bool completed = false;
    };

    TestAdOverlay();
    void open(Kind kind, std::string_view advertiser, double now);
    void set_banner(bool visible, std::string_view advertiser);
    Kind showing() const { return kind_; }
    bool banner_visible() const { return banner_; }

    // Advances the countdown; returns a finished rewarded video once.
    bool tick(double now, Closed& closed);
    // What the pointer closed since the last call (close / Skip pressed).
    bool take_closed(Closed& closed);

    void draw(DrawList& out) override;
    bool take_pointer(const InputEvent& down) override;
    void pointer_up(const InputEvent& up) override;
    bool take_key(Key key, bool down) override;

    // Where the buttons are (canvas units), for tests and the layout.
    static constexpr float close_x = 990, close_y = 1800, close_size = 150;   // 48 CSS px on a 360 px phone
    static constexpr float skip_x = 860, skip_y = 150, skip_w = 300, skip_h = 120;

private:
    enum class Target { None, Close, Skip };
    Target hit(Vec2 p) const;
    void finish(bool completed);

    Sprite interstitial_, rewarded_, banner_picture_, close_, skip_button_;   // looked up once, not per frame
    Kind kind_ = Kind::None;
    bool banner_ = false;
    bool just_asked_ = false;   // not drawn yet: the frame that asked shows without it
    double opened_at_ = 0;
    int seconds_left_ = 0;
    Target pressed_ = Target::None;
    bool closed_pending_ = false;
    Closed closed_;
    std::string title_, advertiser_line_, countdown_, banner_line_;
    uint32_t countdown_version_ = 0, title_version_ = 0, banner_version_ = 0;
};

// The name the desktop's test ads say they come from.
inline constexpr const char* kTestNetwork = "Lanebeat Test Ads";

class TestAds final : public AdService {
public:
    TestAds(AdsMode mode, TestAdOverlay& overlay, CallbackQueue& queue, std::function<double()> clock);

    void initialize() override {}
    bool can_show_ads() override { return true; }
    void show_interstitial(std::function<void()> on_closed) override;
    void show_rewarded_video(std::function<void(bool completed, std::string_view advertiser)> on_done) override;
    void show_banner_bottom_adaptive() override;
    void hide_banner() override;
    int advertiser_count() override { return int(networks_.size()); }
    AdNetwork& advertiser(int index) override;
    int ironsource_index() override { return 0; }

    // From the frame hook: countdowns and closes become callbacks.
    void step();
    // The app-open ad shares the overlay.
    bool open_app_open(std::function<void()> on_dismissed);
    bool full_screen_up() const { return overlay_.showing() != TestAdOverlay::Kind::None; }

private:
    void closed(const TestAdOverlay::Closed& c);

    AdsMode mode_;
    TestAdOverlay& overlay_;
    CallbackQueue& queue_;
    std::function<double()> clock_;
    std::vector<std::unique_ptr<DesktopAdNetwork>> networks_;
    DesktopAdNetwork out_of_range_{"none"};
    std::string filler_;              // advertiser of the ad on screen
    std::function<void()> on_interstitial_closed_;
    std::function<void(bool, std::string_view)> on_rewarded_done_;
    std::function<void()> on_app_open_dismissed_;
};

class TestAppOpenAds final : public AppOpenAdClient {
public:
    TestAppOpenAds(AdsMode mode, TestAds& ads, CallbackQueue& queue) : mode_(mode), ads_(ads), queue_(queue) {}
    void initialize(std::function<void()> on_done) override;
    void load(std::string_view unit_id, ScreenOrientation orientation, const AdRequest& request,
              std::function<void(std::shared_ptr<AppOpenAd>, std::optional<AdError>)> on_loaded) override;

private:
    class Ad;
    AdsMode mode_;
    TestAds& ads_;
    CallbackQueue& queue_;
};

}  // namespace lb::desktop
