/*
 * Registers the ad, vibration, review and link services with the engine and drives them from one
 * frame hook. Each frame steps the ads, then the notice, then the callback queue, so the callback
 * of an ad found closed is queued before the queue runs. hook_ doubles as the installed flag,
 * which makes repeated install or uninstall calls harmless.
 */
#include "desktop/desktop_services.h"

#include "engine/services.h"
#include "sdl/sdl_backend.h"

namespace lb::desktop {

using sdl::CallbackQueue;
using sdl::SdlBackend;


// ads_ and app_open_ are built from overlay_, queue_ and ads_, so those must stay declared before
// them in the class.
DesktopServices::DesktopServices(SdlBackend& backend, AdsMode mode)
    : backend_(backend),
      ads_(mode, overlay_, queue_, [&backend] { return backend.now(); }),
      app_open_(mode, ads_, queue_),
      vibration_(backend) {}

// The engine holds pointers to members, so they are withdrawn before the members go.
DesktopServices::~DesktopServices() { uninstall(); }

void DesktopServices::install() {
    if (hook_) return;
    services::set_ads(&ads_);
    services::set_app_open_ads(&app_open_);
    services::set_vibration(&vibration_);
    CallbackQueue* q = &queue_;
    services::set_review_factory([q] { return std::unique_ptr<ReviewClient>(new sdl::LinkReview(*q)); });
    SdlBackend* b = &backend_;
    services::set_url_opener([b](std::string_view url) { b->open_url(url); });
    // The notice last: it is drawn above the ads and offered touches first.
    backend_.add_overlay(&overlay_);
    backend_.add_overlay(&notice_);
    hook_ = services::add_frame_hook([this] { frame(); });
}

void DesktopServices::uninstall() {
    if (!hook_) return;
    services::remove_frame_hook(hook_);
    hook_ = 0;
    services::set_ads(nullptr);
    services::set_app_open_ads(nullptr);
    services::set_vibration(nullptr);
    services::set_review_factory(nullptr);
    services::set_url_opener(nullptr);
    backend_.remove_overlay(&overlay_);
    backend_.remove_overlay(&notice_);
    // Drops callbacks still waiting, since they can refer to members of this object.
    queue_.clear();
}

void DesktopServices::notify(std::string text) { notice_.show(std::move(text), sdl::NoticeOverlay::Kind::UntilSeen); }

void DesktopServices::notify_unsaved(std::string text) {
    notice_.show(std::move(text), sdl::NoticeOverlay::Kind::Persistent);
}

void DesktopServices::frame() {
    ads_.step();
    notice_.tick(backend_.now(), ads_.full_screen_up());
    queue_.run();
}

}  // namespace lb::desktop
