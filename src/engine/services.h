// How a backend plugs its platform services into the engine. The game reaches
// them through the platform headers (store(), ads(), vibration(), ...).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/ads.h"
#include "platform/app_open_ads.h"
#include "platform/review.h"
#include "platform/save_folder.h"
#include "platform/store.h"
#include "platform/vibration.h"

namespace lb {

// A platform's services as one object its entry point makes: plugged into
// the running engine by install(), taken out by uninstall(); the notices are
// how the player hears what the saves could not do.
class PlatformServices {
public:
    virtual ~PlatformServices() = default;
    virtual void install() = 0;
    virtual void uninstall() = 0;
    virtual void notify(std::string text) = 0;           // seen at least once (the store's notice at open)
    virtual void notify_unsaved(std::string text) = 0;   // a save failed during play
};

}  // namespace lb

namespace lb::services {

// None of these take ownership; pass nullptr to fall back to the built-in
// do-nothing service (an in-memory store for the store).
void set_store(KeyValueStore* s);
void set_save_folder(SaveFolder* f);   // nullptr: files kept in memory
void set_ads(AdService* a);
void set_app_open_ads(AppOpenAdClient* c);
void set_vibration(Vibration* v);
void set_review_factory(std::function<std::unique_ptr<ReviewClient>()> make);
void set_url_opener(std::function<void(std::string_view)> open);

// The app went to / came back from the background (a full-screen ad, the
// store page, focus loss). Delivered to the components at the next frame.
void post_app_pause(bool paused);

// Runs at the start of every frame on the main thread, before input. Services
// deliver their callbacks from here so the game sees them on the main thread.
// Returns an id for remove_frame_hook.
int add_frame_hook(std::function<void()> hook);
void remove_frame_hook(int id);

// Log capture: every info and error line also goes here (nullptr = none).
void set_log_sink(std::function<void(bool error, std::string_view line)> sink);

}  // namespace lb::services
