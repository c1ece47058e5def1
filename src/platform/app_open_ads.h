// The app-open ad client. Every callback is delivered on the main thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace lb {

struct AdError {
    std::string message;
};

enum class ScreenOrientation { Portrait, Landscape };

struct AdRequest {};   // the default request

class AppOpenAd {
public:
    virtual ~AppOpenAd() = default;
    std::function<void()> on_presented;
    std::function<void()> on_dismissed;
    std::function<void(const AdError&)> on_failed_to_present;
    virtual void show() = 0;
};

class AppOpenAdClient {
public:
    virtual ~AppOpenAdClient() = default;
    virtual void initialize(std::function<void()> on_done) = 0;
    // on_loaded(ad, error): ad set on success, error set on failure.
    virtual void load(std::string_view unit_id, ScreenOrientation orientation, const AdRequest& request,
                      std::function<void(std::shared_ptr<AppOpenAd>, std::optional<AdError>)> on_loaded) = 0;
};

AppOpenAdClient& app_open_ads();

}  // namespace lb
