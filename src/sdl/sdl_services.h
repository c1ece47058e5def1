// Platform services every SDL target shares: main-thread callback queue,
// gamepad rumble for vibration, the review flow through the link opener,
// and the notice strip for the player.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/review.h"
#include "platform/vibration.h"
#include "sdl/overlay.h"

namespace lb::sdl {

class SdlBackend;

inline constexpr int kDefaultPulseMs = 250;

// Main-thread callbacks, run from the frame hook in the order posted.
class CallbackQueue {
public:
    void post(std::function<void()> f) { pending_.push_back(std::move(f)); }
    void run();
    void clear() { pending_.clear(); }
    bool empty() const { return pending_.empty(); }

private:
    std::vector<std::function<void()>> pending_, running_;
};

// The desktop has no in-app review: both steps fail, and the game opens the
// store link instead.
class LinkReview final : public ReviewClient {
public:
    explicit LinkReview(CallbackQueue& queue) : queue_(queue) {}
    void request_review_flow(std::function<void(std::shared_ptr<ReviewInfo>, std::optional<std::string>)> on_done) override;
    void launch_review_flow(std::shared_ptr<ReviewInfo> info, std::function<void(std::optional<std::string>)> on_done) override;

private:
    CallbackQueue& queue_;
};

class PadVibration final : public Vibration {
public:
    explicit PadVibration(SdlBackend& backend) : backend_(backend) {}
    void vibrate() override;
    void vibrate_ms(int milliseconds) override;

private:
    SdlBackend& backend_;
};

// A strip near the top of the screen, below the menus' top row (the coin
// counter stays in sight), with a message for the player about
// saved progress, drawn above everything, advertisements included (while a
// full-screen ad is up it sits below the ad's title, clear of its buttons).
// A tap on it hides it. `UntilSeen` also goes after 12 seconds on screen with
// no full-screen ad over the game; `Persistent` stays until tapped.
class NoticeOverlay final : public Overlay {
public:
    enum class Kind { UntilSeen, Persistent };
    static constexpr double kSeenSeconds = 12;

    void show(std::string text, Kind kind = Kind::UntilSeen);
    // Every frame: the real time, and whether a full-screen ad is up.
    void tick(double now, bool ad_up);
    bool visible() const { return visible_; }
    const std::string& text() const { return text_; }
    void draw(DrawList& out) override;
    bool take_pointer(const InputEvent& down) override;

    // The strip's centre and size (canvas units) as drawn now.
    Vec2 center() const;
    Vec2 size() const;

private:
    std::string text_;
    Kind kind_ = Kind::UntilSeen;
    uint32_t version_ = 0;
    double seen_ = 0;        // seconds shown with no ad over the game
    double last_tick_ = -1;
    bool ad_up_ = false;
    bool visible_ = false;
};

// SDL's folder for the game's own files: the app's data folder on a phone,
// $XDG_DATA_HOME/lanebeat on Linux. SDL creates it. Empty (and `error` set)
// when SDL knows none.
std::filesystem::path preference_path(std::string& error);

}  // namespace lb::sdl
