/*
 * Forwards one song entry's button events to the screen's controller, passing the entry's own
 * index. The controller does the buying, trying and playing.
 */
#include "frontend/freeplay_listings.h"

#include "frontend/click_effect_callback.h"
#include "frontend/freeplay_scene_controller.h"

void FreePlay_Listings::on_start() {
    if (buy_text) buy_text->set_text("", Mod_Price);
}

bool FreePlay_Listings::on_event(std::string_view name) {
    if (name == "buy_btn_click") { buy_btn_click(); return true; }
    if (name == "Try_One_Time_Click") { Try_One_Time_Click(); return true; }
    if (name == "Play_Click") { Play_Click(); return true; }
    return false;
}

void FreePlay_Listings::buy_btn_click() {
    if (controller) controller->Buy_Mod(Mod_Index);
}

void FreePlay_Listings::Try_One_Time_Click() {
    if (controller) controller->Try_One_Time_Click(Mod_Index);
}

void FreePlay_Listings::Play_Click() {
    if (controller) controller->Process_Play_Btn(Mod_Index);
}

// The click handlers do nothing until this has set the controller. The index counts from 1, since
// the controller passes list position plus one.
void FreePlay_Listings::set_Up_Listing(int32_t od_index, FreePlay_Scene_Controller* control,
                                       Button_Click_Effect* effects_controller) {
    controller = control;
    Mod_Index = od_index;
    if (buy_btn) buy_btn->set_up_controller(effects_controller);
}
