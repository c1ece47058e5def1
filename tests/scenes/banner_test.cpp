// No button under a banner: on every screen and page where the banner can
// be up (the start screen, its settings pages, key bindings and the
// calibration opened from them), every control lies above the band the
// banner takes at the bottom of a 540 x 960 window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../frontend/menu_fixture.h"
#include "scenes/calibration_scene.h"

namespace frontend_test {
namespace {

constexpr float kBannerBand = 170;   // the desktop's test banner, the tallest drawn

class Banner : public MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        // The calibration is the build list's last scene, as in the game.
        std::vector<lb::SceneDef> list = lb::menu_scene_defs(catalog);
        const lb::Catalog* cat = &catalog;
        for (size_t i = 0; i < catalog.songs.size(); ++i)
            list.push_back({"Song_" + std::to_string(i), {}, [cat] { lb::ensure_persistent_objects(*cat); }});
        for (size_t l = 1; l < catalog.levels.size(); ++l)
            list.push_back({"Level_" + std::to_string(l), {}, [cat] { lb::ensure_persistent_objects(*cat); }});
        ASSERT_EQ(int(list.size()), lb::calibration_scene_index(catalog));
        list.push_back(lb::calibration_scene_def(catalog));
        app.set_build_list(std::move(list));
    }

    // Every live button's lower edge, where a banner is up.
    void expect_clear_of_the_banner(const std::string& where) {
        if (!services.ads.banner_visible()) return;
        ++checked;
        for (lb::Button* b : lb::find_objects_of_type<lb::Button>()) {
            lb::Object& o = b->object();
            if (!o.active_in_hierarchy() || !b->enabled) continue;
            const float h = o.transform.size.y * o.world_scale().y;
            const float bottom = o.world_position().y - o.transform.pivot.y * h;
            EXPECT_GE(bottom, kBannerBand) << where << ": " << o.name() << " is under the banner";
        }
    }
    int checked = 0;
};

TEST_F(Banner, NoButtonOfAnyScreenWithABannerIsUnderIt) {
    first_run_done(100);
    open(1);
    ASSERT_TRUE(services.ads.banner_visible()) << "the start screen shows its banner";
    expect_clear_of_the_banner("start screen");
    ASSERT_TRUE(click("Settings_Button"));
    for (const char* tab : {"Settings_Sound_Tab", "Settings_Play_Tab", "Settings_View_Tab"}) {
        ASSERT_TRUE(click(tab));
        app.frame();
        expect_clear_of_the_banner(tab);
    }
    ASSERT_TRUE(click("Settings_Play_Tab"));
    ASSERT_TRUE(click("Key_Bindings_Button"));
    app.frame();
    expect_clear_of_the_banner("key bindings");
    ASSERT_TRUE(click("Bindings_Back_Button"));
    ASSERT_TRUE(click("Settings_Sound_Tab"));
    ASSERT_TRUE(click("Calibrate_Button"));
    ASSERT_TRUE(run_until_scene(lb::calibration_scene_index(catalog)));
    expect_clear_of_the_banner("calibration");
    for (int s : {2, 3, 4, 5}) {
        open(s);
        app.frames(150);   // the result screens' buttons come after a wait
        expect_clear_of_the_banner("scene " + std::to_string(s));
    }
    EXPECT_GE(checked, 5);
}

}  // namespace
}  // namespace frontend_test
