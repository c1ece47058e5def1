/*
 * Picks the scene a restart will load when the component starts, then serves the page's buttons,
 * whose names arrive through on_event. Showing the page stops neither the music nor the clock
 * here, yet each way off it sets the time scale back to 1. The vibration choice is held in is_On
 * and passed on to the referee and the saved data.
 */
#include "match/resume_page_controller.h"

#include "ads/ad_steps.h"
#include "match/game_behaviour.h"
#include "platform/time.h"
#include "state/game_counter.h"

namespace {
constexpr int kStartScreen = 1;
}  // namespace

// The restart target, mapped the same way as the selection screens do.
void Resume_Page_Controller::on_start() {
    // A fixed restart scene wins over the game mode, so the one-time check below is skipped and
    // the button stays as it was.
    if (restart_scene >= 0) {
        scene_index = restart_scene;
        return;
    }
    Game_Counter* gc = get_controller();
    if (!gc) return;
    if (gc->is_FreePlay_Mode) {
        if (gc->get_Is_One_Time_Play()) {
            // Quick_Restart reads this flag too, so the held key is refused along with the button.
            if (Restart_Btn) Restart_Btn->interactable = false;   // a one-time try cannot be replayed
        } else {
            scene_index = gc->freeplay_scene_index(gc->get_Mod_Index());
        }
        return;
    }
    scene_index = gc->story_scene_index(gc->get_Mod_Index());
}

void Resume_Page_Controller::Pause_Page_Call(bool do_ad) {
    if (Resume_Page) Resume_Page->set_active(true);
    // The saved setting is read on the first pause only; after that Toggle_Vibrator keeps is_On
    // current. Without a controller vibration counts as on.
    if (!data_called) {
        Game_Counter* gc = get_controller();
        is_On = gc ? gc->get_Vibrator_Data() : true;
        if (!is_On && vibrator_text) vibrator_text->set_text("Vibrator: Off");
        data_called = true;
    }
    if (do_ad && pause_ads) ad_steps::offer_interstitial(this, IronSource_Placements::PauseInter_Placement);
}

void Resume_Page_Controller::interstitial_closed() { ad_steps::release_suppression(); }

void Resume_Page_Controller::Resume_Click() {
    if (game_music) game_music->unpause();
    if (Resume_Page) Resume_Page->set_active(false);
    lb::Time::set_scale(1);
}

void Resume_Page_Controller::Restart_click() {
    // The scale belongs to lb::Time, not to this scene, so it is restored before leaving.
    lb::Time::set_scale(1);
    lb::load_scene(scene_index);
}

void Resume_Page_Controller::Main_Menu_Click() {
    lb::Time::set_scale(1);
    if (Game_Counter* gc = get_controller()) gc->go_Loading_Scene(kStartScreen);
}

void Resume_Page_Controller::Toggle_Vibrator() {
    const bool on = !is_On;
    if (vibrator_text) vibrator_text->set_text(on ? "Vibrator: On" : "Vibrator: Off");
    is_On = on;
    if (main) main->change_vibrator_state(on);
    if (Game_Counter* gc = get_controller()) gc->set_Vibrator_Data(on);
}

Game_Counter* Resume_Page_Controller::get_controller() {
    // The search walks all live components, so its result is kept. A destroyed controller reads as
    // empty and is looked up again; the result can still be null, which callers check.
    if (!controller) controller = lb::find_object_of_type<Game_Counter>();
    return controller.get();
}

bool Resume_Page_Controller::on_event(std::string_view name) {
    if (name == "Resume_Click") { Resume_Click(); return true; }
    if (name == "Restart_click") { Restart_click(); return true; }
    if (name == "Main_Menu_Click") { Main_Menu_Click(); return true; }
    if (name == "Toggle_Vibrator") { Toggle_Vibrator(); return true; }
    return false;
}
