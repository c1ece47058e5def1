// The game's side of the app object (game_app.h): the build list, the
// autoplay bot and the summary line. With game_app.cpp the only
// place in app/ that knows game classes.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/build_list.h"
#include "platform/input.h"

namespace lb { class AutoplayBot; }

namespace lb::wiring {

std::vector<SceneDef> build_list();
// What the loading and start screens draw, for the backend to decode beside
// the catalog and the first saves.
std::vector<std::string> launch_pictures();

// A replay file's text, checked and made the next watch: the scene to start
// at, or -1 with `error` naming `file` when it cannot be played here.
int replay_scene(std::string_view text, const std::string& file, std::string& error);
int replay_fps(std::string_view text);   // the frame rate it was played at, 0 when not known

struct Summary { int score = 0, misses = 0, combo = 0, coins = 0; };
Summary summary();

// Presses every player note when its arrow is on the target line and holds
// hold notes to their end.
class Autoplay {
public:
    Autoplay();
    ~Autoplay();
    void step(const std::function<void(Key, bool)>& key);
private:
    std::unique_ptr<AutoplayBot> bot_;
};

}  // namespace lb::wiring
