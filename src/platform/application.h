// The application: where it runs, its identity, quitting, links, frame rate.
#pragma once
#include <string>
#include <string_view>

namespace lb {

enum class RuntimePlatform { Android, IPhone, LinuxDesktop, WindowsDesktop, MacDesktop, WebGL, Headless };

RuntimePlatform running_platform();
// The player plays by touch: a phone, or a browser on a touch screen (texts
// say "tap", not keys).
bool plays_by_touch();
const std::string& app_identifier();     // the app's package name
void quit_app();                         // ends the run after this frame
void open_url(std::string_view url);     // the platform's link opener (never a shell)

}  // namespace lb
