// The steps every screen takes around its own advertisements.
#pragma once

#include <string_view>

#include "ads/admob_manager.h"
#include "ads/ironsource_placements.h"
#include "platform/ads.h"
#include "platform/engine.h"

namespace ad_steps {

// An app-open ad is on screen or about to be: screens request nothing then.
inline bool app_open_showing() {
    Admob_Manager* m = Admob_Manager::Instance();
    return m && m->isShowingAd();
}

// The closed / completion call of an interstitial or rewarded video.
inline void release_suppression() {
    if (Admob_Manager* m = Admob_Manager::Instance()) m->set_other_ads_showing(false);
}

inline void inter_placement(std::string_view placement) {
    if (IronSource_Placements* p = IronSource_Placements::Instance()) p->Change_InterPlacement(placement);
}
inline void video_placement(std::string_view placement) {
    if (IronSource_Placements* p = IronSource_Placements::Instance()) p->Change_VideoPlacement(placement);
}
inline void banner_placement(std::string_view placement) {
    if (IronSource_Placements* p = IronSource_Placements::Instance()) p->Change_BannerPlacement(placement);
}

// A screen's interstitial at `placement`, unless an app-open ad is up. The
// ad may close after the screen is gone: the suppression is released then
// all the same, else the screen's interstitial_closed() does it.
template <class Screen>
void offer_interstitial(Screen* screen, std::string_view placement) {
    if (app_open_showing()) return;
    inter_placement(placement);
    lb::Ref<Screen> self(screen);
    lb::ads().show_interstitial([self] {
        if (self) self->interstitial_closed();
        else release_suppression();
    });
}

}  // namespace ad_steps
