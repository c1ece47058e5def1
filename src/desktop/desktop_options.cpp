/*
 * Turns the command line into a DesktopOptions through one table, whose rows pair each option's
 * name and help text with a handler that writes the parsed value. The parser and the usage text
 * are both built from that table, so an option added there appears in both. Handlers hold a
 * reference to the options object, so the table must not outlive it. Each handler judges its own
 * value alone; a clash between two options is looked for once parsing has succeeded.
 */
#include "desktop/desktop_options.h"

#include "cli/command_line.h"
#include "platform/parse_number.h"

#include <cmath>
#include <string_view>

namespace lb::desktop {

namespace {

// These limits apply to each side of the window, and the --windowed error message is built from
// them.
constexpr int kMinWindow = 100, kMaxWindow = 16384;
// The help and error texts of --audio-offset spell this limit out by hand, so they must change
// together with it.
constexpr double kMaxOffsetMs = 1000;

// A leading '+' is allowed here ("--audio-offset +20").
template <class T>
bool parse_number(std::string_view s, T& v) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    // The qualified name reaches the shared parser; a plain call would find this template again
    // and recurse without end.
    return lb::parse_number(s, v);
}

// Splits at the first x of either case, so "540x960" gives w = 540 and h = 960. The width may
// already be written when the height fails, so use the two values only after a true return.
bool parse_size(std::string_view s, int& w, int& h) {
    const size_t x = s.find_first_of("xX");
    if (x == std::string_view::npos) return false;
    return parse_number(s.substr(0, x), w) && parse_number(s.substr(x + 1), h);
}

// The desktop game's options, documented in the README as they stand here.
cli::Options table(DesktopOptions& o) {
    return {
        {"--data-dir", "DIR",
         "where progress is saved (default $XDG_DATA_HOME/lanebeat,\n"
         "else ~/.local/share/lanebeat; without either, SDL's\n"
         "preference path)",
         cli::text(o.data_dir)},
        {"--read-only", "", "play from the saved progress without saving (for a\nsecond copy while the game runs)",
         cli::flag(o.read_only)},
        {"--scene", "N", "build index to open first (default 0, the loading scene)",
         [&o](std::string_view v, std::string& error) {
             // Parses straight into the options, so o.scene may hold the refused number after a
             // failure.
             if (parse_number(v, o.scene) && o.scene >= 0) return true;
             error = "option --scene needs a build index (0 or more), not '" + std::string(v) + "'";
             return false;
         }},
        {"--windowed", "WxH", "window size in pixels (default 540x960)",
         [&o](std::string_view v, std::string& error) {
             int w = 0, h = 0;
             // The size goes into locals first, so a refused one such as 99x960 leaves the default
             // width and height alone.
             if (!parse_size(v, w, h) || w < kMinWindow || h < kMinWindow || w > kMaxWindow || h > kMaxWindow) {
                 error = "option --windowed needs WIDTHxHEIGHT in pixels, each " + std::to_string(kMinWindow) +
                         " to " + std::to_string(kMaxWindow) + " (e.g. 540x960), not '" + std::string(v) + "'";
                 return false;
             }
             o.width = w;
             o.height = h;
             // Kept apart from the size because an explicit 540x960 equals the default, and the
             // check against --fullscreen must still notice it.
             o.windowed_set = true;
             return true;
         }},
        {"--fullscreen", "", "start in fullscreen (F11 toggles)", cli::flag(o.fullscreen)},
        {"--ads", "test|decline", "test advertisements, or none (default decline: no advertisement is ever filled)",
         [&o](std::string_view v, std::string& error) {
             if (v == "test") o.ads = AdsMode::Test;
             else if (v == "decline") o.ads = AdsMode::Decline;
             else {
                 error = "option --ads needs 'test' or 'decline', not '" + std::string(v) + "'";
                 return false;
             }
             return true;
         }},
        {"--audio-offset", "MS", "this run's audio offset, -1000 to 1000, over the saved one",
         [&o](std::string_view v, std::string& error) {
             double ms = 0;
             // Both ends of the range count: -1000 and 1000 pass, 1000.5 is refused.
             if (!parse_number(v, ms) || std::fabs(ms) > kMaxOffsetMs) {
                 error = "option --audio-offset needs milliseconds from -1000 to 1000, not '" + std::string(v) + "'";
                 return false;
             }
             o.audio_offset_ms = ms;
             // Tells a given offset of 0 from no offset at all.
             o.audio_offset_given = true;
             return true;
         }},
        {"--autoplay", "", "let the bot play the player's lanes", cli::flag(o.autoplay)},
        {"--mute", "", "no sound (the music clock still runs)", cli::flag(o.mute)},
        {"--renderer", "MODE",
         "gpu, software or auto (the default): draw with the GPU, or with\n"
         "the CPU straight into the window; auto picks the CPU where GL\n"
         "would run on the CPU anyway",
         [&o](std::string_view v, std::string& error) {
             if (sdl::parse_renderer_choice(v, o.renderer)) return true;
             error = "option --renderer needs 'auto', 'gpu' or 'software', not '" + std::string(v) + "'";
             return false;
         }},
        {"--content", "DIR", "content folder (default: the installed or built one)", cli::text(o.content)},
        {"--songs", "DIR", "your own songs, one .sm, .ssc or .osu chart and its music\n"
                           "per subfolder (default: DATA_DIR/songs)", cli::text(o.songs)},
        {"--list-songs", "", "print one line per song folder (title, artist, difficulties,\n"
                             "length, BPM, or why it cannot play) and exit", cli::flag(o.list_songs)},
        {"--screenshot", "T:FILE", "write the window's frame T seconds after launch to a PNG (repeatable)",
         cli::time_and_file(o.screenshots, "option --screenshot")},
        {"--help", "", "this text", cli::flag(o.help)},
    };
}

}  // namespace

std::string desktop_usage() {
    // The table's handlers need an object to refer to, even when only its texts are wanted.
    DesktopOptions unused;
    return "Usage: lanebeat [options]\n" + cli::help(table(unused)) +
           "Keys: D F J K or the arrow keys for the lanes, P pause, Escape back, F11 fullscreen.\n";
}

bool parse_desktop_options(int argc, const char* const* argv, DesktopOptions& o, std::string& error) {
    if (!cli::parse(table(o), argc, argv, 1, error)) return false;
    // Checked after the whole line is parsed, so the order in which the two options were given
    // does not matter.
    if (o.fullscreen && o.windowed_set) {
        error = "options --windowed and --fullscreen cannot be used together";
        return false;
    }
    return true;
}

}  // namespace lb::desktop
