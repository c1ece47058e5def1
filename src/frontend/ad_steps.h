// The steps every screen takes around its own advertisements.
#pragma once

#include <string_view>

#include "ads/admob_manager.h"
#include "ads/ironsource_placements.h"

namespace frontend_ads {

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

}  // namespace frontend_ads
