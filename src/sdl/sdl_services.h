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

// A strip across the top of the screen with a message for the player
// (a save file we could not use); a tap or 12 seconds take it away.
class NoticeOverlay final : public Overlay {
public:
    void show(std::string text, double now);
    void tick(double now);
    bool visible() const { return visible_; }
    void draw(DrawList& out) override;
    bool take_pointer(const InputEvent& down) override;

private:
    std::string text_;
    uint32_t version_ = 0;
    double until_ = 0;
    bool visible_ = false;
};

// SDL's folder for the game's own files: the app's data folder on a phone,
// $XDG_DATA_HOME/lanebeat on Linux. SDL creates it. Empty (and `error` set)
// when SDL knows none.
std::filesystem::path preference_path(std::string& error);

}  // namespace lb::sdl
