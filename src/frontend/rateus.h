// The rate prompt: a hidden panel that comes up after enough song starts in
// this run, until the player rates the game.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine.h"
#include "platform/math.h"
#include "platform/review.h"
#include "platform/routine.h"
#include "platform/ui.h"

class Game_Counter;

class RateUs : public lb::Component {
public:
    lb::Ref<lb::Object> Canvas;
    std::vector<lb::Ref<lb::Image>> Stars;
    lb::Color On_Star{1, 0.84f, 0.2f, 1};
    lb::Color Off_Star{0.35f, 0.33f, 0.45f, 1};
    lb::Ref<lb::Button> Rate_Us_btn;
    int32_t RateUs_Show_After = 5;
    lb::Ref<Game_Counter> game_data;
    int32_t stars_Given = 0;
    bool rate_us_active = false;
    std::unique_ptr<lb::ReviewClient> _reviewManager;
    std::shared_ptr<lb::ReviewInfo> _playReviewInfo;

    void on_start() override;
    bool on_event(std::string_view name) override;   // "Rate_Us", "MayBe_Later", "Star_Click_1".."Star_Click_5"

    void Star_Click(int32_t star_Index);
    void Rate_Us();
    void MayBe_Later();
    void do_In_App_Review();
    lb::Routine Review();
    void do_Android_Link_Review();

private:
    // What a review callback hands back; shared so a late callback never
    // touches a destroyed component.
    struct Reply {
        bool done = false;
        std::shared_ptr<lb::ReviewInfo> info;
        std::optional<std::string> error;
    };
};
