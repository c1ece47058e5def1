/*
 * Passes placement names to one advertiser of the ad service, whose index on_start() reads after
 * initializing that service. Interstitial and video names also raise Admob_Manager's suppression
 * flag; banner names leave it alone.
 */
#include "ads/ironsource_placements.h"

#include <string>

#include "ads/admob_manager.h"
#include "platform/ads.h"
#include "platform/log.h"

void IronSource_Placements::on_start() {
    lb::ads().initialize();
    ironsource_index = lb::ads().ironsource_index();
}

lb::AdNetwork* IronSource_Placements::network() {
    lb::AdService& service = lb::ads();
    // With two advertisers, 0 and 1 pass while -1 and 2 are logged and give null. An empty list
    // rejects even the default 0.
    if (ironsource_index < 0 || ironsource_index >= service.advertiser_count()) {
        std::string line = "IronSource_Placements: advertiser index ";
        line += std::to_string(ironsource_index);
        line += " is outside the list of advertisers";
        lb::log_error(line);
        return nullptr;
    }
    return &service.advertiser(ironsource_index);
}

void IronSource_Placements::Change_BannerPlacement(std::string_view placement) {
    if (lb::AdNetwork* n = network()) n->set_banner_placement(placement);
}

// The flag goes up even when the network could not take the name: a
// full-screen request follows either way.
void IronSource_Placements::Change_InterPlacement(std::string_view placement) {
    if (lb::AdNetwork* n = network()) n->set_interstitial_placement(placement);
    // Also cancels a release timer left from the previous ad, which could otherwise lower the flag
    // during this one.
    if (Admob_Manager* m = Admob_Manager::Instance()) m->set_other_ads_showing(true);
}

void IronSource_Placements::Change_VideoPlacement(std::string_view placement) {
    if (lb::AdNetwork* n = network()) n->set_rewarded_video_placement(placement);
    if (Admob_Manager* m = Admob_Manager::Instance()) m->set_other_ads_showing(true);
}
