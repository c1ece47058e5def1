// What the desktop game asks of the app object: its options from the
// command line, its window, and the frame loop with the autoplay bot and
// the screenshots.
#pragma once

#include <memory>
#include <string>

#include "app/game_app.h"
#include "desktop/desktop_options.h"
#include "sdl/sdl_backend.h"

namespace lb::desktop {

AppOptions app_options(const DesktopOptions& options, const char* argv0);
// The window and audio device; null with `error` saying what to do about it.
std::unique_ptr<sdl::SdlBackend> make_backend(const DesktopOptions& options, std::string& error);
// Frames until the window closes.
void run(GameApp& app, sdl::SdlBackend& backend, const DesktopOptions& options);

}  // namespace lb::desktop
