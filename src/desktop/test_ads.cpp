// Index: [overlay] [ads] [app-open]
#include "desktop/test_ads.h"

#include <cmath>
#include <utility>

#include "engine/services.h"
#include "platform/log.h"
#include "platform/ui.h"

namespace lb::desktop {

using namespace sdl::draw;

namespace {

// Canvas units from y = 0. Drawing and the tap test share it, so the strip that takes taps matches
// the picture.
constexpr float kBannerHeight = 170;

// "House Ads" with placement "end" gives "from House Ads - placement end"; an empty placement
// drops the tail, as for app-open ads.
std::string ad_line(std::string_view advertiser, std::string_view placement) {
    std::string s = "from ";
    s += advertiser;
    if (!placement.empty()) {
        s += " - placement ";
        s += placement;
    }
    return s;
}

}  // namespace

// ===========================================================================
// [overlay]
// ===========================================================================

TestAdOverlay::TestAdOverlay()
    : interstitial_(sprite("ad_interstitial")),
      rewarded_(sprite("ad_rewarded")),
      banner_picture_(sprite("ad_banner")),
      close_(sprite("ad_close")),
      skip_button_(sprite("button_grey")) {
    // Room is set aside once so that later text changes can reuse the buffers.
    title_.reserve(96);
    advertiser_line_.reserve(96);
    countdown_.reserve(32);
    banner_line_.reserve(64);
}

// Puts up a full-screen ad and resets the press and countdown left by the one before. `now` must
// come from the same clock as the later tick() calls, because the countdown is the difference
// between them.
void TestAdOverlay::open(Kind kind, std::string_view advertiser, double now) {
    kind_ = kind;
    just_asked_ = true;
    opened_at_ = now;
    pressed_ = Target::None;
    seconds_left_ = int(kRewardedSeconds);
    switch (kind) {
        case Kind::Interstitial: title_ = "TEST AD - Interstitial"; break;
        case Kind::Rewarded: title_ = "TEST AD - Rewarded video"; break;
        case Kind::AppOpen: title_ = "TEST AD - App open"; break;
        case Kind::None: title_.clear(); break;
    }
    advertiser_line_ = advertiser;
    countdown_ = "Reward in " + std::to_string(seconds_left_) + " s";
    // Each text command carries a version beside its string, so every change of a string needs a
    // new number. The title and the advertiser line change together and share one.
    ++title_version_;
    ++countdown_version_;
}

void TestAdOverlay::set_banner(bool visible, std::string_view advertiser) {
    // Only a banner that was down waits a frame. Asking again while it is up refreshes the text
    // without making it blink.
    if (visible && !banner_) just_asked_ = true;
    banner_ = visible;
    if (visible) {
        banner_line_ = "Test banner - ";
        banner_line_ += advertiser;
        ++banner_version_;
    }
}

// Takes the ad down at once but calls nobody: the outcome waits in closed_ until tick() or
// take_closed() fetches it. It is stored before kind_ is cleared, since it must name the ad that
// closed.
void TestAdOverlay::finish(bool completed) {
    closed_ = {kind_, completed};
    closed_pending_ = true;
    kind_ = Kind::None;
    pressed_ = Target::None;
}

// Hands out a recorded outcome once; on false, `closed` is left as it was.
bool TestAdOverlay::take_closed(Closed& closed) {
    if (!closed_pending_) return false;
    closed_pending_ = false;
    closed = closed_;
    return true;
}

bool TestAdOverlay::tick(double now, Closed& closed) {
    if (kind_ == Kind::Rewarded) {
        // Worked out from the opening time rather than counted down per frame, so slow or skipped
        // frames do not lengthen the ad.
        const double left = kRewardedSeconds - (now - opened_at_);
        if (left <= 0) {
            finish(true);
        } else if (const int secs = int(std::ceil(left)); secs != seconds_left_) {
            // The text is rebuilt only when the rounded-up second changes: 0.3 s in, 4.7 left
            // still reads 5, and at 1.0 s it becomes 4.
            seconds_left_ = secs;
            countdown_ = "Reward in ";
            // Writes a single digit, which holds as long as kRewardedSeconds stays below ten.
            countdown_ += char('0' + (secs % 10));
            countdown_ += " s";
            ++countdown_version_;
        }
    }
    // Also picks up a close made by pointer or key since the last tick, so the caller learns of
    // every ending here.
    return take_closed(closed);
}

// Only the button of the ad on screen can be hit: Close for interstitial and app-open ads, Skip
// for a rewarded one. Touches elsewhere on the ad give None and do nothing.
TestAdOverlay::Target TestAdOverlay::hit(Vec2 p) const {
    if (kind_ == Kind::Interstitial || kind_ == Kind::AppOpen) {
        if (inside(p, close_x, close_y, close_size, close_size)) return Target::Close;
    } else if (kind_ == Kind::Rewarded) {
        if (inside(p, skip_x, skip_y, skip_w, skip_h)) return Target::Skip;
    }
    return Target::None;
}

bool TestAdOverlay::take_pointer(const InputEvent& down) {
    if (kind_ != Kind::None) {
        pressed_ = hit(down.position);   // a full-screen ad takes every touch
        return true;
    }
    // A tap on the banner is the banner's, not the game's.
    return banner_ && down.position.y >= 0 && down.position.y <= kBannerHeight && down.position.x >= 0 &&
           down.position.x <= canvas_width;
}

// A button acts only when the release lands on the target that was pressed, so sliding off it
// cancels. Releases after a banner tap end here too, as they have no target.
void TestAdOverlay::pointer_up(const InputEvent& up) {
    const Target was = pressed_;
    pressed_ = Target::None;
    if (was == Target::None || kind_ == Kind::None || hit(up.position) != was) return;
    // A close by hand is never a completed view; only the countdown in tick() reports true.
    finish(false);
}

bool TestAdOverlay::take_key(Key key, bool down) {
    if (kind_ == Kind::None) return false;
    // Back closes (or skips) the ad, as on a phone; nothing reaches the game.
    if (down && key == Key::Escape) finish(false);
    return true;
}

void TestAdOverlay::draw(DrawList& out) {
    // An ad shows on the frame after it is asked for, as a network's view
    // does: the screen that asked is drawn first, and its pictures are not
    // waiting behind the ad's.
    if (std::exchange(just_asked_, false)) return;
    // A full-screen ad hides the banner without clearing banner_, so the banner comes back when
    // the ad closes.
    if (banner_ && kind_ == Kind::None) {
        sprite_cmd(out, banner_picture_, {canvas_width * 0.5f, kBannerHeight * 0.5f}, {canvas_width, kBannerHeight});
        text_cmd(out, kBannerKey, banner_version_, banner_line_, {canvas_width - 230, kBannerHeight + 24}, {440, 48}, 30,
                 Font::Body);
    }
    if (kind_ == Kind::None) return;
    const Vec2 centre{canvas_width * 0.5f, canvas_height * 0.5f};
    // An opaque black sheet goes first, so the game cannot show through any transparent part of
    // the picture.
    rect_cmd(out, centre, {canvas_width, canvas_height}, {0, 0, 0, 1});
    // App-open ads share the interstitial picture and differ only in their title.
    sprite_cmd(out, kind_ == Kind::Rewarded ? rewarded_ : interstitial_, centre, {canvas_width, canvas_height});
    text_cmd(out, kTitleKey, title_version_, title_, {470, 1800}, {860, 90}, 54, Font::Display);
    text_cmd(out, kAdvertiserKey, title_version_, advertiser_line_, {470, 1712}, {860, 56}, 32, Font::Body);
    if (kind_ == Kind::Rewarded) {
        text_cmd(out, kCountdownKey, countdown_version_, countdown_, {330, skip_y}, {560, 90}, 56, Font::Display);
        DrawCmd b;
        b.kind = DrawCmd::Kind::Sprite;
        b.sprite = skip_button_;
        b.slice = {64, 64, 64, 64};
        b.center = {skip_x, skip_y};
        b.size = {skip_w, skip_h};
        // Stays dimmed until release, even if the pointer slides off, because pressed_ does not
        // follow movement.
        if (pressed_ == Target::Skip) b.color = {0.7f, 0.7f, 0.7f, 1};
        out.cmds.push_back(b);
        // The label is constant, so its version can stay 1.
        text_cmd(out, kSkipKey, 1, "Skip", {skip_x, skip_y}, {skip_w, skip_h}, 56, Font::Display);
    } else {
        DrawCmd d;
        d.kind = DrawCmd::Kind::Sprite;
        d.sprite = close_;
        d.center = {close_x, close_y};
        // Drawn at 127.5 units while hit() is given 150, so a touch just beside the picture still
        // counts.
        d.size = {close_size * 0.85f, close_size * 0.85f};
        if (pressed_ == Target::Close) d.color = {0.7f, 0.7f, 0.7f, 1};
        out.cmds.push_back(d);
    }
}

// ===========================================================================
// [ads]
// ===========================================================================

TestAds::TestAds(AdsMode mode, TestAdOverlay& overlay, CallbackQueue& queue, std::function<double()> clock)
    : mode_(mode), overlay_(overlay), queue_(queue), clock_(std::move(clock)) {
    // Mediation order: the placement network first (the one the game names
    // its placements on), a house network after it. Both are plainly ours:
    // a test ad must not claim to come from a real network.
    networks_.push_back(std::make_unique<DesktopAdNetwork>(kTestNetwork));
    networks_.push_back(std::make_unique<DesktopAdNetwork>("House Ads"));
    filler_ = networks_[0]->name();
}

// An index outside the list is logged and answered with a spare network named "none", so the
// caller still gets a valid reference. Placements set on that one reach no ad.
AdNetwork& TestAds::advertiser(int index) {
    if (index < 0 || index >= int(networks_.size())) {
        log_error("test ads: advertiser " + std::to_string(index) + " asked for, the list has " +
                  std::to_string(networks_.size()));
        return out_of_range_;
    }
    return *networks_[size_t(index)];
}

// A declined request drops on_closed without calling it, so the game cannot count on hearing back
// from every call.
void TestAds::show_interstitial(std::function<void()> on_closed) {
    if (mode_ == AdsMode::Decline) { log_info("test ads: interstitial declined"); return; }
    // The overlay holds one full-screen ad and one pending outcome, so a second ad on top would
    // replace the first.
    if (full_screen_up()) { log_info("test ads: interstitial declined, another ad is up"); return; }
    filler_ = networks_[0]->name();
    overlay_.open(TestAdOverlay::Kind::Interstitial, ad_line(filler_, networks_[0]->interstitial_placement()), clock_());
    on_interstitial_closed_ = std::move(on_closed);
    // Every path that opens a full-screen ad posts one pause, and closed() posts the matching
    // resume.
    services::post_app_pause(true);
}

// The placement is read at this moment, so one set on the network beforehand appears on the ad.
// on_done gets true when the countdown ran out and false after Skip or Escape.
void TestAds::show_rewarded_video(std::function<void(bool, std::string_view)> on_done) {
    if (mode_ == AdsMode::Decline) { log_info("test ads: rewarded video declined"); return; }
    if (full_screen_up()) { log_info("test ads: rewarded video declined, another ad is up"); return; }
    filler_ = networks_[0]->name();
    overlay_.open(TestAdOverlay::Kind::Rewarded, ad_line(filler_, networks_[0]->rewarded_video_placement()), clock_());
    on_rewarded_done_ = std::move(on_done);
    services::post_app_pause(true);
}

// Returns false, without keeping the callback, while another ad is up. The mode is not tested
// here, since TestAppOpenAds::load() gives out no ad in decline mode.
bool TestAds::open_app_open(std::function<void()> on_dismissed) {
    if (full_screen_up()) return false;
    overlay_.open(TestAdOverlay::Kind::AppOpen, ad_line(networks_[0]->name(), {}), clock_());
    on_app_open_dismissed_ = std::move(on_dismissed);
    services::post_app_pause(true);
    return true;
}

void TestAds::show_banner_bottom_adaptive() {
    if (mode_ == AdsMode::Decline) return;
    overlay_.set_banner(true, networks_[0]->name());
}

void TestAds::hide_banner() { overlay_.set_banner(false, {}); }

// Resumes the app, then queues the callback that belongs to the kind of ad. The overlay is already
// free by then, so a callback may ask for the next ad.
void TestAds::closed(const TestAdOverlay::Closed& c) {
    services::post_app_pause(false);
    switch (c.kind) {
        case TestAdOverlay::Kind::Interstitial:
            if (auto f = std::move(on_interstitial_closed_)) queue_.post(std::move(f));
            // A moved-from std::function has an unspecified value, so the slot is emptied
            // explicitly.
            on_interstitial_closed_ = nullptr;
            break;
        case TestAdOverlay::Kind::Rewarded:
            if (auto f = std::move(on_rewarded_done_)) {
                // Copied because `c` refers to a local in step(), which is gone when the queue
                // runs the callback.
                const bool completed = c.completed;
                // The name lives in this service, which outlives the callback.
                queue_.post([f = std::move(f), completed, this] { f(completed, filler_); });
            }
            on_rewarded_done_ = nullptr;
            break;
        case TestAdOverlay::Kind::AppOpen:
            if (auto f = std::move(on_app_open_dismissed_)) queue_.post(std::move(f));
            on_app_open_dismissed_ = nullptr;
            break;
        case TestAdOverlay::Kind::None: break;
    }
}

// Has to keep running while an ad is up: it drives the countdown, and until it sees a close the
// app stays paused and the game's callback unsent.
void TestAds::step() {
    TestAdOverlay::Closed c;
    if (overlay_.tick(clock_(), c)) closed(c);
}

// ===========================================================================
// [app-open]
// ===========================================================================

class TestAppOpenAds::Ad final : public AppOpenAd, public std::enable_shared_from_this<Ad> {
public:
    Ad(TestAds& ads, CallbackQueue& queue) : ads_(ads), queue_(queue) {}
    // An ad can be shown once. A refusal because another ad is up does not use it up, so show()
    // may be tried again later. Its outcomes are queued, so no handler runs inside this call.
    void show() override {
        if (shown_) {
            fail("this app-open ad was shown already");
            return;
        }
        // Queued work holds the ad weakly: if the game lets go of it first, the callbacks are
        // skipped. This needs an ad owned by a shared_ptr, as load() makes it.
        std::weak_ptr<Ad> self = weak_from_this();
        if (!ads_.open_app_open([self] {
                if (auto a = self.lock())
                    if (a->on_dismissed) a->on_dismissed();
            })) {
            fail("another ad is on screen");
            return;
        }
        shown_ = true;
        queue_.post([self] {
            if (auto a = self.lock())
                if (a->on_presented) a->on_presented();
        });
    }

private:
    // The handler is looked up when the queue runs, so one set just after show() is still called.
    void fail(std::string why) {
        std::weak_ptr<Ad> self = weak_from_this();
        queue_.post([self, why = std::move(why)] {
            if (auto a = self.lock())
                if (a->on_failed_to_present) a->on_failed_to_present(AdError{why});
        });
    }
    TestAds& ads_;
    CallbackQueue& queue_;
    bool shown_ = false;
};

void TestAppOpenAds::initialize(std::function<void()> on_done) {
    if (on_done) queue_.post(std::move(on_done));
}

// Answers through the queue with either an ad and no error, or null and an error. Without a
// callback no ad is made.
void TestAppOpenAds::load(std::string_view /*unit_id*/, ScreenOrientation /*orientation*/, const AdRequest& /*request*/,
                          std::function<void(std::shared_ptr<AppOpenAd>, std::optional<AdError>)> on_loaded) {
    if (!on_loaded) return;
    if (mode_ == AdsMode::Decline) {
        // Nothing to show: the load comes back empty, as with no fill.
        queue_.post([f = std::move(on_loaded)] { f(nullptr, AdError{"No fill"}); });
        return;
    }
    auto ad = std::make_shared<Ad>(ads_, queue_);
    // The queued call keeps the ad alive until delivery; after that it lives only as long as the
    // receiver holds it.
    queue_.post([f = std::move(on_loaded), ad] { f(ad, std::nullopt); });
}

}  // namespace lb::desktop
