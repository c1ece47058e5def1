// Index: [queue] [review] [vibration] [notice]
#include "sdl/sdl_services.h"

#include "sdl/sdl_backend.h"

#include <algorithm>
#include <cmath>

namespace lb::sdl {

using namespace draw;

// ===========================================================================
// [queue]
// ===========================================================================

void CallbackQueue::run() {
    // Callbacks may post more; those run at the next frame.
    running_.clear();
    // The swap leaves pending_ empty, so a callback that posts appends to the other vector and
    // cannot invalidate the iterators of the loop below.
    running_.swap(pending_);
    for (auto& f : running_)
        if (f) f();
    // Drops the callbacks and whatever they captured now, not at the next run.
    running_.clear();
}

// ===========================================================================
// [review]
// ===========================================================================

void LinkReview::request_review_flow(
    std::function<void(std::shared_ptr<ReviewInfo>, std::optional<std::string>)> on_done) {
    if (!on_done) return;
    // Queued even though the answer is already known, so the caller has returned before its
    // callback runs.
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

namespace {
constexpr float kNoticeFont = 36, kNoticeWidth = 1020, kNoticePad = 22;
constexpr float kNoticeUnderAdTitle = 1640;   // top edge while a full-screen ad is up
constexpr float kNoticeUnderTopBar = 160;     // clear of the menus' top row (the coin counter, BACK)
}  // namespace

void NoticeOverlay::show(std::string text, Kind kind) {
    text_ = std::move(text);
    kind_ = kind;
    ++version_;
    // A new message starts its time on screen afresh, even when it replaces one still showing.
    seen_ = 0;
    visible_ = true;
}

void NoticeOverlay::tick(double now, bool ad_up) {
    // last_tick_ starts at -1, so the first tick has no earlier time to measure from and counts as
    // 0 seconds.
    const double dt = last_tick_ < 0 ? 0 : now - last_tick_;
    // Updated before the early return so that time spent hidden or under an ad is not counted
    // later: after an ad from 10 to 40, a tick at 40.02 adds 0.02, not 30.
    last_tick_ = now;
    ad_up_ = ad_up;
    if (!visible_ || kind_ != Kind::UntilSeen || ad_up) return;
    seen_ += dt;
    if (seen_ >= kSeenSeconds) visible_ = false;
}

// The height is an estimate: 1020 / (36 * 0.52) gives about 54.5 glyphs a row, so 100 bytes of
// text take 2 rows and the strip is 2 * 46.8 + 44 = 137.6 high. Empty text still gets one row.
Vec2 NoticeOverlay::size() const {
    // Rows the wrapped text needs, from the body font's average glyph width.
    const float per_row = kNoticeWidth / (kNoticeFont * 0.52f);
    const float rows = std::max(1.0f, std::ceil(float(text_.size()) / per_row));
    return {canvas_width, rows * kNoticeFont * 1.3f + 2 * kNoticePad};
}

Vec2 NoticeOverlay::center() const {
    const float h = size().y;
    // y grows upward, so the strip hangs down from this edge and longer text extends it lower
    // without moving its top.
    const float top = ad_up_ ? kNoticeUnderAdTitle : canvas_height - kNoticeUnderTopBar;
    return {canvas_width * 0.5f, top - h * 0.5f};
}

void NoticeOverlay::draw(DrawList& out) {
    if (!visible_) return;
    const Vec2 c = center(), sz = size();
    rect_cmd(out, c, sz, {0.55f, 0.08f, 0.12f, 0.96f});
    text_cmd(out, kNoticeKey, version_, text_, c, {kNoticeWidth, sz.y - kNoticePad}, kNoticeFont, Font::Body);
}

bool NoticeOverlay::take_pointer(const InputEvent& down) {
    if (!visible_) return false;
    // The same centre and size as in draw, so the area that takes the tap is the strip as painted.
    // A tap elsewhere returns false and leaves the notice up.
    const Vec2 c = center(), sz = size();
    if (!inside(down.position, c.x, c.y, sz.x, sz.y)) return false;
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
    // SDL hands over ownership of the string, so it is freed once dir holds a copy.
    SDL_free(p);
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
}

}  // namespace lb::sdl
