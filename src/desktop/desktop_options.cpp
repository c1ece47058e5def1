#include "desktop/desktop_options.h"

#include "platform/parse_number.h"

#include <cmath>
#include <string_view>

namespace lb::desktop {

namespace {

constexpr int kMinWindow = 100, kMaxWindow = 16384;
constexpr double kMaxOffsetMs = 1000;

// A leading '+' is allowed here ("--audio-offset +20").
template <class T>
bool parse_number(std::string_view s, T& v) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    return lb::parse_number(s, v);
}

bool parse_size(std::string_view s, int& w, int& h) {
    const size_t x = s.find_first_of("xX");
    if (x == std::string_view::npos) return false;
    return parse_number(s.substr(0, x), w) && parse_number(s.substr(x + 1), h);
}

}  // namespace

const char* desktop_usage() {
    return "Usage: lanebeat [options]\n"
           "  --data-dir DIR      keep saved progress in DIR (default: $XDG_DATA_HOME/lanebeat)\n"
           "  --scene N           build index to open first (default 0, the loading scene)\n"
           "  --windowed WxH      window size in pixels (default 540x960)\n"
           "  --fullscreen        start in fullscreen (F11 toggles)\n"
           "  --ads test|decline  test advertisements, or none at all (default test)\n"
           "  --audio-offset MS   extra output delay in milliseconds, -1000 to 1000 (default 0)\n"
           "  --autoplay          a bot plays the player's notes\n"
           "  --mute              no sound (the music clock still runs)\n"
           "  --content DIR       content folder (default: the built-in one)\n"
           "  --help              this text\n"
           "Keys: D F J K or the arrow keys for the lanes, P pause, Escape back, F11 fullscreen.\n";
}

bool parse_desktop_options(int argc, const char* const* argv, DesktopOptions& o, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i] ? argv[i] : "";
        // Both "--opt value" and "--opt=value".
        std::string_view inline_value;
        bool has_inline = false;
        if (arg.starts_with("--")) {
            if (const size_t eq = arg.find('='); eq != std::string_view::npos) {
                inline_value = arg.substr(eq + 1);
                arg = arg.substr(0, eq);
                has_inline = true;
            }
        }
        const std::string name(arg);
        auto value = [&](std::string_view& v) {
            if (has_inline) { v = inline_value; }
            else if (i + 1 < argc && argv[i + 1]) { v = argv[++i]; }
            else { error = "option " + name + " needs a value"; return false; }
            if (v.empty()) { error = "option " + name + " needs a value"; return false; }
            return true;
        };
        auto flag = [&]() {
            if (has_inline) { error = "option " + name + " takes no value"; return false; }
            return true;
        };
        std::string_view v;

        if (arg == "--help" || arg == "-h") { if (!flag()) return false; o.help = true; }
        else if (arg == "--fullscreen") { if (!flag()) return false; o.fullscreen = true; }
        else if (arg == "--autoplay") { if (!flag()) return false; o.autoplay = true; }
        else if (arg == "--mute") { if (!flag()) return false; o.mute = true; }
        else if (arg == "--data-dir") { if (!value(v)) return false; o.data_dir = v; }
        else if (arg == "--content") { if (!value(v)) return false; o.content = v; }
        else if (arg == "--scene") {
            if (!value(v)) return false;
            if (!parse_number(v, o.scene) || o.scene < 0) {
                error = "option --scene needs a build index (0 or more), not '" + std::string(v) + "'";
                return false;
            }
        } else if (arg == "--windowed") {
            if (!value(v)) return false;
            int w = 0, h = 0;
            if (!parse_size(v, w, h) || w < kMinWindow || h < kMinWindow || w > kMaxWindow || h > kMaxWindow) {
                error = "option --windowed needs WIDTHxHEIGHT in pixels, each " + std::to_string(kMinWindow) + " to " +
                        std::to_string(kMaxWindow) + " (e.g. 540x960), not '" + std::string(v) + "'";
                return false;
            }
            o.width = w;
            o.height = h;
            o.windowed_set = true;
        } else if (arg == "--ads") {
            if (!value(v)) return false;
            if (v == "test") o.ads = AdsMode::Test;
            else if (v == "decline") o.ads = AdsMode::Decline;
            else {
                error = "option --ads needs 'test' or 'decline', not '" + std::string(v) + "'";
                return false;
            }
        } else if (arg == "--audio-offset") {
            if (!value(v)) return false;
            double ms = 0;
            if (!parse_number(v, ms) || std::fabs(ms) > kMaxOffsetMs) {
                error = "option --audio-offset needs milliseconds from -1000 to 1000, not '" + std::string(v) + "'";
                return false;
            }
            o.audio_offset_ms = ms;
        } else if (arg.starts_with("-")) {
            error = "unknown option " + name;
            return false;
        } else {
            error = "unexpected argument '" + name + "' (options start with --)";
            return false;
        }
    }
    if (o.fullscreen && o.windowed_set) {
        error = "options --windowed and --fullscreen cannot be used together";
        return false;
    }
    return true;
}

}  // namespace lb::desktop
