/*
 * Turns named UI events into lane presses and releases for the referee, and stops the song when
 * the player pauses or the app loses focus. Each button method passes its lane number (1 left, 2
 * down, 3 up, 4 right) to a shared press or release helper. Pausing stops two things, the music
 * source and the global time scale, and both stay stopped until the pause page's resume undoes
 * them.
 */
#include "match/game_ui_controller.h"

#include "match/arr_animator.h"
#include "match/game_behaviour.h"
#include "match/resume_page_controller.h"
#include "platform/time.h"

namespace {
constexpr lb::Color kLit{1, 1, 1, 1};
constexpr lb::Color kDark{1, 1, 1, 0};

float world_x(const lb::Ref<Arr_Animator>& a) {
    return (a && a->img) ? a->img->object().world_position().x : 0.0f;
}
}  // namespace

// The touch areas take the screen height but keep their own width. One y, the left receptor's,
// serves all four lanes and only the x differs, so the receptors are expected to stand in one row.
void Game_Ui_Controller::on_start() {
    if (!main) return;
    const float h = main->get_Screen_Height();
    for (lb::Image* area : {Left_Side_Button.get(), Down_Side_Button.get(), Up_Side_Button.get(),
                            Right_Side_Button.get()}) {
        if (area) area->object().transform.size = {area->object().transform.size.x, h};
    }
    const float y = (Left_arr && Left_arr->img) ? Left_arr->img->object().world_position().y : 0.0f;
    main->set_up_Particales(y, world_x(Left_arr), world_x(Down_arr), world_x(Up_arr), world_x(Right_arr));
}

// The lane lights up before the referee is asked, so a press shows even when it hits nothing. The
// answer then picks the receptor's state: Press for a hit, Click for an empty tap or when there is
// no referee.
void Game_Ui_Controller::lane_press(int32_t lane, lb::Image* area, Arr_Animator* arr) {
    if (area) area->color = kLit;
    btn_clicked = lane;
    const bool hit = main ? main->player_Click(lane) : false;
    if (arr && arr->animator) arr->animator->play(hit ? "Press" : "Click");
}

void Game_Ui_Controller::lane_release(int32_t lane, lb::Image* area) {
    if (area) area->color = kDark;
    if (main) main->player_Click_Exit(lane);
}

void Game_Ui_Controller::Left_btn_Click() { lane_press(1, Left_Side_Button.get(), Left_arr.get()); }
void Game_Ui_Controller::Down_btn_Click() { lane_press(2, Down_Side_Button.get(), Down_arr.get()); }
void Game_Ui_Controller::Up_btn_Click() { lane_press(3, Up_Side_Button.get(), Up_arr.get()); }
void Game_Ui_Controller::Right_btn_Click() { lane_press(4, Right_Side_Button.get(), Right_arr.get()); }
void Game_Ui_Controller::Left_btn_Click_Exit() { lane_release(1, Left_Side_Button.get()); }
void Game_Ui_Controller::Down_btn_Click_Exit() { lane_release(2, Down_Side_Button.get()); }
void Game_Ui_Controller::Up_btn_Click_Exit() { lane_release(3, Up_Side_Button.get()); }
void Game_Ui_Controller::Right_btn_Click_Exit() { lane_release(4, Right_Side_Button.get()); }

// do_ad is true only for the pause button; leaving the app or losing focus passes false, so no ad
// is requested then.
void Game_Ui_Controller::pause(bool do_ad) {
    if (game_music) game_music->pause();
    lb::Time::set_scale(0);
    if (Pause_Page) Pause_Page->Pause_Page_Call(do_ad);
}

void Game_Ui_Controller::Pause_Game() { pause(true); }

// Coming back from the background changes nothing: the page stays up until
// the player resumes.
void Game_Ui_Controller::on_app_pause(bool paused) {
    if (paused) pause(false);
}

// A desktop window losing the keyboard pauses the song as leaving the app
// does, without the trip to the background.
void Game_Ui_Controller::on_focus(bool has_focus) {
    if (!has_focus) pause(false);
}

bool Game_Ui_Controller::is_Hold_Arrow() { return main && main->Get_Hold_State(); }

bool Game_Ui_Controller::on_event(std::string_view name) {
    if (name == "Left_btn_Click") { Left_btn_Click(); return true; }
    if (name == "Down_btn_Click") { Down_btn_Click(); return true; }
    if (name == "Up_btn_Click") { Up_btn_Click(); return true; }
    if (name == "Right_btn_Click") { Right_btn_Click(); return true; }
    if (name == "Left_btn_Click_Exit") { Left_btn_Click_Exit(); return true; }
    if (name == "Down_btn_Click_Exit") { Down_btn_Click_Exit(); return true; }
    if (name == "Up_btn_Click_Exit") { Up_btn_Click_Exit(); return true; }
    if (name == "Right_btn_Click_Exit") { Right_btn_Click_Exit(); return true; }
    if (name == "Pause_Game") { Pause_Game(); return true; }
    return false;
}
