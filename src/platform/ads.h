// The advertising service: a mediation layer over several ad networks.
// Every callback is delivered on the main thread.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace lb {

// One advertiser of the mediation list, with its network script's
// placement operations (applied to the next ad of that kind).
class AdNetwork {
public:
    virtual ~AdNetwork() = default;
    virtual const std::string& name() const = 0;
    virtual void set_banner_placement(std::string_view placement) = 0;
    virtual void set_interstitial_placement(std::string_view placement) = 0;
    virtual void set_rewarded_video_placement(std::string_view placement) = 0;
};

class AdService {
public:
    virtual ~AdService() = default;
    virtual void initialize() = 0;
    virtual bool can_show_ads() = 0;
    // on_closed runs when the interstitial closes; a declined request never calls it.
    virtual void show_interstitial(std::function<void()> on_closed) = 0;
    // on_done(completed, advertiser name); a declined request never calls it.
    virtual void show_rewarded_video(std::function<void(bool completed, std::string_view advertiser)> on_done) = 0;
    virtual void show_banner_bottom_adaptive() = 0;
    virtual void hide_banner() = 0;
    virtual int advertiser_count() = 0;
    virtual AdNetwork& advertiser(int index) = 0;     // index must be in [0, advertiser_count())
    virtual int ironsource_index() = 0;               // position of the ironSource advertiser
};

AdService& ads();

}  // namespace lb
