// The desktop's services plugged into the engine: test advertising, gamepad
// rumble, the link opener for the review flow, and the notice strip.
//
//   DesktopServices services(backend, AdsMode::Test);
//   services.install();        // after the engine exists
#pragma once

#include <string>

#include "desktop/desktop_options.h"
#include "desktop/test_ads.h"
#include "engine/services.h"
#include "sdl/sdl_services.h"

namespace lb::sdl {
class SdlBackend;
}

namespace lb::desktop {

class DesktopServices final : public PlatformServices {
public:
    DesktopServices(sdl::SdlBackend& backend, AdsMode mode);
    ~DesktopServices() override;
    DesktopServices(const DesktopServices&) = delete;
    DesktopServices& operator=(const DesktopServices&) = delete;

    void install() override;      // plugs everything into the running engine
    void uninstall() override;
    void notify(std::string text) override;           // a notice the player sees at least once (the store at open)
    void notify_unsaved(std::string text) override;   // stays up until tapped: a save failed during play

    TestAds& ads() { return ads_; }
    bool banner_up() const { return overlay_.banner_visible(); }
    const sdl::NoticeOverlay& notice() const { return notice_; }

private:
    void frame();

    sdl::SdlBackend& backend_;
    CallbackQueue queue_;
    TestAdOverlay overlay_;
    sdl::NoticeOverlay notice_;
    TestAds ads_;
    TestAppOpenAds app_open_;
    sdl::PadVibration vibration_;
    int hook_ = 0;
};

}  // namespace lb::desktop
