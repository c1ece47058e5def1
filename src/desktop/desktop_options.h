// Command line of the desktop game.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "sdl/renderer_choice.h"

namespace lb::desktop {

enum class AdsMode { Test, Decline };

struct DesktopOptions {
    std::string data_dir;          // empty: the default data directory
    std::string content;           // empty: the built-in content folder
    std::string songs;             // empty: <data dir>/songs
    int scene = 0;                 // build index to open first
    int width = 540, height = 960; // window size in pixels
    bool windowed_set = false;
    bool fullscreen = false;
    sdl::RendererChoice renderer = sdl::RendererChoice::Auto;
    AdsMode ads = AdsMode::Decline;   // players get none (no fill); --ads test shows the test ones
    double audio_offset_ms = 0;    // the player's offset for this run, over the saved one
    bool audio_offset_given = false;
    bool autoplay = false;
    bool mute = false;
    bool read_only = false;        // read saved progress, write nothing (a second copy of the game)
    std::vector<std::pair<double, std::string>> screenshots;   // (seconds after launch, PNG file)
    bool help = false;
    bool list_songs = false;       // print the songs folder's songs and exit
};

// Fills `out` from argv. On a bad command line returns false with `error`
// naming the option and what is wrong with it.
bool parse_desktop_options(int argc, const char* const* argv, DesktopOptions& out, std::string& error);
std::string desktop_usage();

}  // namespace lb::desktop
