// Index: [queue] [review] [vibration] [notice]
#include "sdl/sdl_services.h"

#include "sdl/sdl_backend.h"

namespace lb::sdl {

using namespace draw;

// ===========================================================================
// [queue]
// ===========================================================================

void CallbackQueue::run() {
    // Callbacks may post more; those run at the next frame.
    running_.clear();
    running_.swap(pending_);
    for (auto& f : running_)
        if (f) f();
    running_.clear();
}

// ===========================================================================
// [review]
// ===========================================================================

void LinkReview::request_review_flow(
    std::function<void(std::shared_ptr<ReviewInfo>, std::optional<std::string>)> on_done) {
    if (!on_done) return;
    queue_.post([f = std::move(on_done)] {
        f(nullptr, std::string("in-app review is not available on the desktop"));
    });
}

void LinkReview::launch_review_flow(std::shared_ptr<ReviewInfo> /*info*/,
                                       std::function<void(std::optional<std::string>)> on_done) {
    if (!on_done) return;
    queue_.post([f = std::move(on_done)] { f(std::string("in-app review is not available on the desktop")); });
}

// ===========================================================================
// [vibration]
// ===========================================================================

void PadVibration::vibrate() { backend_.rumble(kDefaultPulseMs); }
void PadVibration::vibrate_ms(int milliseconds) { backend_.rumble(milliseconds); }

// ===========================================================================
// [notice]
// ===========================================================================

void NoticeOverlay::show(std::string text, double now) {
    text_ = std::move(text);
    ++version_;
    until_ = now + 12;
    visible_ = true;
}

void NoticeOverlay::tick(double now) {
    if (visible_ && now >= until_) visible_ = false;
}

void NoticeOverlay::draw(DrawList& out) {
    if (!visible_) return;
    rect_cmd(out, {canvas_width * 0.5f, canvas_height - 170}, {canvas_width, 340}, {0.55f, 0.08f, 0.12f, 0.94f});
    text_cmd(out, kNoticeKey, version_, text_, {canvas_width * 0.5f, canvas_height - 170}, {1010, 320}, 42, Font::Body);
}

bool NoticeOverlay::take_pointer(const InputEvent& down) {
    if (!visible_ || down.position.y < canvas_height - 340) return false;
    visible_ = false;
    return true;
}

std::filesystem::path preference_path(std::string& error) {
    char* p = SDL_GetPrefPath("", "lanebeat");
    if (!p) {
        error = SDL_GetError();
        return {};
    }
    std::string dir(p);
    SDL_free(p);
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
}

}  // namespace lb::sdl
