// What the two binaries plug together: services, the store, the game's
// build list, the autoplay bot and the summary. The only place in app/ that
// knows game classes.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/build_list.h"
#include "engine/draw_list.h"
#include "platform/input.h"
#include "platform/store.h"

namespace lb { class AutoplayBot; }
namespace lb::headless { class ScriptedServices; }

namespace lb::wiring {

struct Wiring {
    Wiring();
    ~Wiring();
    std::unique_ptr<KeyValueStore> store;
    std::unique_ptr<headless::ScriptedServices> services;
};

// Store (file in data_dir, or memory) and the scripted services. False, with
// `error` saying so, when another copy of the game holds data_dir.
bool install_headless(Wiring& w, const std::string& data_dir, const std::string& ads_mode, std::string& error);
void set_ads_mode(Wiring& w, const std::string& mode);
void uninstall(Wiring& w);

std::vector<SceneDef> build_list();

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

bool screenshot(const DrawList& list, const std::string& file, std::string& error);

}  // namespace lb::wiring
