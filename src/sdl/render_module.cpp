// The renderer as a module the headless runner loads for its first
// screenshot (sim_screenshot.cpp): a run without pictures then never maps
// SDL and the seventy libraries behind it. Engine functions (content reads,
// the log) come from the runner that loads it.
#include "sdl/renderer.h"

extern "C" __attribute__((visibility("default"))) bool lb_render_png(const lb::DrawList& list, int width, int height,
                                                                      const std::string& file, std::string& error) {
    return lb::render_png(list, width, height, file, error);
}
