/*
 * Checks how placement names travel from IronSource_Placements to the scripted ad networks, and
 * how the same calls move Admob_Manager's flag that other ads are showing. A test makes both
 * components, or lets Instance() or a scene supply the placements one, then calls a Change_ method
 * and reads the result back from services.ads. Frames matter: until the placements object has
 * started, it does not know ironSource's index. The flag outlives a single call, so a test that
 * checks it repeatedly has to bring it down in between.
 */
#include <gtest/gtest.h>

#include "ads/admob_manager.h"
#include "ads/ironsource_placements.h"
#include "ads_fixture.h"
#include "platform/ads.h"

namespace {

using ads_test::AdsTest;

struct PlacementsTest : AdsTest {
    // Both pointers stay null until start_both() runs; tests that go through Instance() or load
    // scenes leave them so.
    Admob_Manager* manager = nullptr;
    IronSource_Placements* placements = nullptr;

    void start_both() {
        manager = make<Admob_Manager>("Admob_Manager");
        placements = make<IronSource_Placements>("IronSource_Placements");
        app.frame();
    }
    // Flag down for good: the release wait has run out.
    void settle_flag() {
        // The flag does not have to drop at once, so it is checked after 6.2 s of virtual time,
        // when the release wait is over.
        manager->set_other_ads_showing(false);
        app.run(6.2);
        ASSERT_FALSE(manager->other_ads_showing());
    }
};

// Selects the Change_ method a row goes through, and so which of the network's placements is read
// back.
enum class Kind { Banner, Inter, Video };

TEST_F(PlacementsTest, EveryPlacementReachesTheIronSourceAdvertiserVerbatim) {
    // The names are repeated as literals in sent, so editing one in IronSource_Placements fails
    // here instead of changing both sides of the comparison.
    struct Row { const std::string& field; const char* sent; Kind kind; };
    using P = IronSource_Placements;
    const Row rows[] = {
        {P::startScene_Placement, "StartBanner", Kind::Banner},
        {P::startInter_Placement, "StartInter", Kind::Inter},
        {P::FreePlayInter_Placement, "FreePlayInter", Kind::Inter},
        {P::StoryModeInter_Placement, "StoryModeInter", Kind::Inter},
        {P::PauseInter_Placement, "PauseInter", Kind::Inter},
        {P::LostInter_Placement, "LostInter", Kind::Inter},
        {P::WonInter_Placement, "WonInter", Kind::Inter},
        {P::WonScene_Placement, "X5coins", Kind::Video},
        {P::LostContinue_Placement, "LostContinue", Kind::Video},
        {P::LevelOneTry_Placement, "LevelOneTry", Kind::Video},
    };
    start_both();
    ASSERT_GE(services.ads.initialize_calls(), 1);
    ASSERT_EQ(placements->ironsource_index, services.ads.ironsource_index());
    // Index 0 is also where changes go before the start, so with ironSource in first place a
    // lookup that never happened would pass unnoticed.
    ASSERT_NE(placements->ironsource_index, 0) << "the fixture's ironSource is not first";
    auto& net = services.ads.ironsource();

    for (const Row& r : rows) {
        SCOPED_TRACE(r.sent);
        // Without this, an interstitial or video row would find the flag still up from the row
        // before, and its check would prove nothing.
        settle_flag();
        switch (r.kind) {
            case Kind::Banner:
                placements->Change_BannerPlacement(r.field);
                EXPECT_EQ(net.banner_placement(), r.sent);
                EXPECT_FALSE(manager->other_ads_showing()) << "a banner does not hold back app-open ads";
                break;
            case Kind::Inter:
                placements->Change_InterPlacement(r.field);
                EXPECT_EQ(net.interstitial_placement(), r.sent);
                EXPECT_TRUE(manager->other_ads_showing());
                break;
            case Kind::Video:
                placements->Change_VideoPlacement(r.field);
                EXPECT_EQ(net.rewarded_video_placement(), r.sent);
                EXPECT_TRUE(manager->other_ads_showing());
                break;
        }
    }
    // A count of zero is stricter than comparing names: it also catches a change that was sent to
    // every network.
    for (int i = 0; i < services.ads.advertiser_count(); ++i) {
        if (i == services.ads.ironsource_index()) continue;
        EXPECT_EQ(services.ads.network(i).placement_changes(), 0) << services.ads.network(i).name();
    }
}

TEST_F(PlacementsTest, ChangeInTheFrameInstanceCreatedItGoesToTheFirstAdvertiser) {
    // Nothing has made the component yet, so Instance() must create it. No frame follows before
    // the first change, which therefore lands on network 0.
    IronSource_Placements* p = IronSource_Placements::Instance();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->object().name(), "IronSource_Placements");
    p->Change_BannerPlacement(IronSource_Placements::startScene_Placement);
    EXPECT_EQ(services.ads.network(0).banner_placement(), "StartBanner");

    app.frame();   // started: the index is known now
    p->Change_BannerPlacement("Later");
    EXPECT_EQ(services.ads.ironsource().banner_placement(), "Later");
}

TEST_F(PlacementsTest, DeclinedRequestLeavesAppOpenAdsSuppressed) {
    start_both();
    app.frame();   // first app-open ad loaded
    services.ads.set_mode(lb::headless::AdMode::Decline);
    bool called = false;
    placements->Change_VideoPlacement(IronSource_Placements::LostContinue_Placement);
    lb::ads().show_rewarded_video([&called](bool, std::string_view) { called = true; });
    // The declined video never calls back, so nothing lowers the flag that the placement change
    // raised. 30 s is far longer than the 6.2 s that settle_flag() needs.
    app.run(30);
    EXPECT_FALSE(called);
    EXPECT_TRUE(manager->other_ads_showing());
    // A resume with an app-open ad already loaded, so that zero shows comes from the raised flag
    // and not from having no ad.
    app.app_pause(false);
    app.frame();
    EXPECT_EQ(services.app_open.shows(), 0);
}

TEST_F(PlacementsTest, IndexOutsideTheAdvertiserListIsRejectedButTheFlagStillRises) {
    start_both();
    // One past the last valid index. With three networks this is 3, the number the error text must
    // contain.
    placements->ironsource_index = services.ads.advertiser_count();
    // Drops whatever was logged during the start, so the single expected error belongs to the call
    // below.
    app.clear_logs();
    placements->Change_InterPlacement(IronSource_Placements::PauseInter_Placement);
    ASSERT_EQ(app.error_log().size(), 1u);
    EXPECT_NE(app.error_log()[0].find("advertiser index 3"), std::string::npos) << app.error_log()[0];
    EXPECT_TRUE(manager->other_ads_showing());
    for (int i = 0; i < services.ads.advertiser_count(); ++i)
        EXPECT_EQ(services.ads.network(i).placement_changes(), 0);
}

TEST_F(PlacementsTest, SecondTableInALoadedSceneGoesAndChangesKeepWorking) {
    auto scene = [] { lb::create_object("IronSource_Placements")->add<IronSource_Placements>(); };
    app.set_build_list({{"a", {}, scene}, {"b", {}, scene}});
    app.load(0);
    IronSource_Placements* first = IronSource_Placements::Instance();
    app.load(1);
    // By the end of this frame the copy made by scene "b" must be gone, while the object from
    // scene "a" has survived the load.
    app.frame();
    auto all = lb::find_objects_of_type<IronSource_Placements>();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0], first);
    EXPECT_EQ(IronSource_Placements::Instance(), first);
    first->Change_InterPlacement(IronSource_Placements::LostInter_Placement);
    EXPECT_EQ(services.ads.ironsource().interstitial_placement(), "LostInter");
    // The test never makes an Admob_Manager itself, yet the flag must be up on the one Instance()
    // returns.
    EXPECT_TRUE(Admob_Manager::Instance()->other_ads_showing());
}

}  // namespace
