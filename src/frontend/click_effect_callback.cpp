/*
 * Runs a button's action, either after the press effect or at once. The "Load_Scene" event hands
 * this record to the screen's Button_Click_Effect, which calls CallBack() when its fade-ins are
 * done. CallBack() does the actual scene change.
 */
#include "frontend/click_effect_callback.h"

#include "frontend/button_click_effect.h"
#include "state/game_counter.h"

bool Click_Effect_CallBack::on_event(std::string_view name) {
    if (name == "Load_Scene") { Load_Scene(); return true; }
    if (name == "CallBack") { CallBack(); return true; }
    return false;
}

void Click_Effect_CallBack::Load_Scene() {
    if (Button_Click_Effect* effect = click_effect_controller.get()) {
        effect->Set_Button_Click(this, is_txt, btn_img.get(), btn_txt.get());
        return;
    }
    // A record wired without its screen's effect still does its job, only
    // without the feedback.
    CallBack();
}

// With loading_CallBack set, the scene is reached through Game_Counter's loading scene. Without a
// Game_Counter the target is loaded directly, so the button still leads somewhere.
void Click_Effect_CallBack::CallBack() {
    if (!loading_CallBack) {
        lb::load_scene(Parameter_Index);
        return;
    }
    // Prefers the effect's cached reference and searches for the object only when no effect is
    // wired.
    Game_Counter* data = click_effect_controller ? click_effect_controller->get_game_Data()
                                                 : lb::find_object_of_type<Game_Counter>();
    if (data) data->go_Loading_Scene(Parameter_Index);
    else lb::load_scene(Parameter_Index);
}

void Click_Effect_CallBack::set_up_controller(Button_Click_Effect* controller) { click_effect_controller = controller; }
void Click_Effect_CallBack::Change_Go_To_Index(int32_t index) { Parameter_Index = index; }
void Click_Effect_CallBack::change_loading_callback(bool do_loading) { loading_CallBack = do_loading; }
