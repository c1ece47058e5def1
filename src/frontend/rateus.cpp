/*
 * Shows the rating panel once enough games are counted and the player has not rated yet, then
 * handles its stars and its two answers. Rating records the answer for good and opens either the
 * in-app review routine or the store page; postponing just hides the panel. Both answers call
 * release_suppression(), the counterpart of the ad flag raised when the panel appears.
 */
#include "frontend/rateus.h"

#include <string>

#include "ads/ad_steps.h"
#include "platform/application.h"
#include "platform/log.h"
#include "state/game_counter.h"
#include "state/player_prefs_controller.h"

void RateUs::on_start() {
    if (PlayerPrefsController::Get_Rate_Us_Data()) return;
    game_data = lb::find_object_of_type<Game_Counter>();
    if (!game_data) return;
    if (game_data->rate_us_games_counter >= RateUs_Show_After) {
        if (Canvas) Canvas->set_active(true);
        // Restarting the count means a postponed prompt needs a full new round of games before it
        // returns.
        game_data->Reset_RateUs();
        if (Admob_Manager* m = Admob_Manager::Instance()) m->set_other_ads_showing(true);
    }
}

bool RateUs::on_event(std::string_view name) {
    if (name == "Rate_Us") { Rate_Us(); return true; }
    if (name == "MayBe_Later") { MayBe_Later(); return true; }
    // The prefix is 11 characters, so a valid name has exactly one digit after it, at index 11;
    // "Star_Click_3" gives 3.
    if (name.starts_with("Star_Click_") && name.size() == 12 && name[11] >= '1' && name[11] <= '5') {
        Star_Click(name[11] - '0');
        return true;
    }
    return false;
}

void RateUs::Star_Click(int32_t star_Index) {
    stars_Given = star_Index;
    // Lights the stars below the chosen number and dims the rest: 3 lights indices 0 to 2. The
    // size check allows for fewer than five images.
    for (size_t i = 0; i < 5 && i < Stars.size(); ++i)
        if (lb::Image* s = Stars[i].get()) s->color = int32_t(i) < star_Index ? On_Star : Off_Star;
    // The rate button is unlocked by the first star; later taps just change the number.
    if (!rate_us_active) {
        if (Rate_Us_btn) Rate_Us_btn->interactable = true;
        rate_us_active = true;
    }
}

void RateUs::Rate_Us() {
    lb::log_info(stars_Given < 3 ? "oh god just stop it" : "vote");
    if (lb::running_platform() == lb::RuntimePlatform::Android) do_In_App_Review();
    else do_Android_Link_Review();
    // Rated for good at once; the review flow's outcome does not matter here.
    PlayerPrefsController::Set_Rate_Us_Data(true);
    if (Canvas) Canvas->set_active(false);
    ad_steps::release_suppression();
}

void RateUs::MayBe_Later() {
    ad_steps::release_suppression();
    if (Canvas) Canvas->set_active(false);
}

void RateUs::do_In_App_Review() {
    // Held in a member because Review() uses the client across several frames.
    _reviewManager = lb::create_review_client();
    start_routine(Review());
}

lb::Routine RateUs::Review() {
    if (!_reviewManager) co_return;
    auto request = std::make_shared<Reply>();
    // Two steps, each polled once a frame until its callback sets done: fetch the review info,
    // then launch the flow with it. An error in either falls back to the store page.
    _reviewManager->request_review_flow(
        [request](std::shared_ptr<lb::ReviewInfo> info, std::optional<std::string> error) {
            request->info = std::move(info);
            request->error = std::move(error);
            request->done = true;
        });
    while (!request->done) co_await lb::next_frame();
    if (request->error) {
        do_Android_Link_Review();
        co_return;
    }

    _playReviewInfo = request->info;
    auto launch = std::make_shared<Reply>();
    _reviewManager->launch_review_flow(_playReviewInfo, [launch](std::optional<std::string> error) {
        launch->error = std::move(error);
        launch->done = true;
    });
    while (!launch->done) co_await lb::next_frame();
    _playReviewInfo = nullptr;
    if (launch->error) do_Android_Link_Review();
}

void RateUs::do_Android_Link_Review() {
    std::string url = "market://details?id=";
    url += lb::app_identifier();
    lb::open_url(url);
}
