// The runner's screenshots: a frame's draw list into a 540 x 960 PNG.
#pragma once

#include <string>

#include "engine/draw_list.h"

namespace lb::sim {

// False with `error` set when the picture could not be made or written.
// On the desktop systems the renderer is a module loaded at the first
// picture, so a run that takes none never loads SDL.
bool screenshot(const DrawList& list, const std::string& file, std::string& error);

}  // namespace lb::sim
