// The placement names of every banner, interstitial and rewarded video.
// A screen names its placement here right before the request; the
// full-screen kinds also hold back app-open ads until that ad is over.
// Instance(), tmp and instance come from lb::PersistentInstance.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ads/persistent_instance.h"
#include "platform/ads.h"
#include "platform/engine.h"

class IronSource_Placements : public lb::PersistentInstance<IronSource_Placements> {
public:
    static constexpr std::string_view kHolderName = "IronSource_Placements";

    // Sent to the network exactly as written; they must match its set-up.
    static inline const std::string startScene_Placement = "StartBanner";
    static inline const std::string startInter_Placement = "StartInter";
    static inline const std::string FreePlayInter_Placement = "FreePlayInter";
    static inline const std::string StoryModeInter_Placement = "StoryModeInter";
    static inline const std::string PauseInter_Placement = "PauseInter";
    static inline const std::string LostInter_Placement = "LostInter";
    static inline const std::string WonInter_Placement = "WonInter";
    static inline const std::string WonScene_Placement = "X5coins";
    static inline const std::string LostContinue_Placement = "LostContinue";
    static inline const std::string LevelOneTry_Placement = "LevelOneTry";

    int32_t ironsource_index = 0;   // taken from the ad service at start

    void Change_BannerPlacement(std::string_view placement);
    void Change_InterPlacement(std::string_view placement);   // also raises other_ads_showing
    void Change_VideoPlacement(std::string_view placement);   // also raises other_ads_showing

    void on_start() override;

private:
    lb::AdNetwork* network();       // the ironSource advertiser, or null when the index is out of range
};
