#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "headless/app.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/ui.h"

namespace {

struct PauseProbe : lb::Component {
    std::vector<bool> seen;
    void on_app_pause(bool p) override { seen.push_back(p); }
};

TEST(Input, KeysPressAndReleaseTheirButtonsOnce) {
    lb::headless::App app;
    std::vector<std::string> log;
    auto* o = lb::create_object("lane1");
    auto* b = o->add<lb::Button>();
    b->keys = {lb::Key::Lane1};
    b->on_press.push_back([&] { log.push_back("press"); });
    b->on_release.push_back([&] { log.push_back("release"); });
    app.frame();
    app.key_down(lb::Key::Lane1);
    app.key_down(lb::Key::Lane1);   // a repeat is not a second press
    app.frame();
    EXPECT_TRUE(lb::key_held(lb::Key::Lane1));
    app.key_up(lb::Key::Lane1);
    app.frame();
    EXPECT_EQ(log, (std::vector<std::string>{"press", "release"}));
    EXPECT_FALSE(lb::key_held(lb::Key::Lane1));
}

TEST(Input, InactiveOrDisabledButtonsIgnoreKeys) {
    lb::headless::App app;
    int presses = 0;
    auto* o = lb::create_object("b");
    auto* b = o->add<lb::Button>();
    b->keys = {lb::Key::Confirm};
    b->on_click.push_back([&] { ++presses; });
    b->interactable = false;
    app.key_down(lb::Key::Confirm); app.frame(); app.key_up(lb::Key::Confirm); app.frame();
    b->interactable = true;
    o->set_active(false);
    app.key_down(lb::Key::Confirm); app.frame(); app.key_up(lb::Key::Confirm); app.frame();
    EXPECT_EQ(presses, 0);
    o->set_active(true);
    app.key_down(lb::Key::Confirm); app.frame(); app.key_up(lb::Key::Confirm); app.frame();
    EXPECT_EQ(presses, 1);
}

TEST(Input, AppPauseReachesEveryLiveComponent) {
    lb::headless::App app;
    auto* p = lb::create_object("p")->add<PauseProbe>();
    app.app_pause(true);
    app.frame();
    app.app_pause(false);
    app.frame();
    EXPECT_EQ(p->seen, (std::vector<bool>{true, false}));
}

TEST(Text, NumberLabelsAndVersions) {
    lb::headless::App app;
    auto* t = lb::create_object("score")->add<lb::Text>();
    t->set_text("SCORE: ", 120);
    EXPECT_EQ(t->text(), "SCORE: 120");
    const auto v = t->version();
    t->set_text("SCORE: 120");
    EXPECT_EQ(t->version(), v);
    t->set_text("SCORE: ", -50);
    EXPECT_EQ(t->text(), "SCORE: -50");
}

}  // namespace
