/*
 * Runs the free-play list: shows each song as owned or locked, sells songs for coins and starts a
 * one-time try after a rewarded video. Song 0 is the tutorial and has its own widgets, so list
 * position p stands for song p + 1 throughout. The coins member is a copy of the balance that the
 * price checks use, refreshed at the start and after a purchase. A try passes from
 * Try_One_Time_Click() through the video's reply to CompleteMethod().
 */
#include "frontend/freeplay_scene_controller.h"

#include "ads/ad_steps.h"
#include "frontend/button_click_effect.h"
#include "frontend/click_effect_callback.h"
#include "frontend/freeplay_listings.h"
#include "platform/ads.h"
#include "platform/application.h"
#include "platform/input.h"
#include "state/game_counter.h"
#include "state/music_controller.h"

void FreePlay_Scene_Controller::on_start() {
    if (main_btns_effects)
        if (Music_Controller* m = main_btns_effects->get_Music()) m->play_Default_Music();
    Get_Mods_Data();
    set_up_buttons_indexs();
}

void FreePlay_Scene_Controller::on_fixed_update() {
    if (lb::running_platform() == lb::RuntimePlatform::Android && lb::key_held(lb::Key::Escape)) lb::quit_app();
}

bool FreePlay_Scene_Controller::on_event(std::string_view name) {
    if (name == "Tutorial_Play_Click") { Process_Play_Btn(0); return true; }
    return false;
}

void FreePlay_Scene_Controller::Get_Mods_Data() {
    Game_Counter* gd = get_game_data();
    if (!gd) return;
    coins = gd->Get_Coins();
    if (coins_Text) coins_Text->set_text("", coins);
    if (Tutoriel_Text) Tutoriel_Text->set_text("Score: ", gd->Get_FreePlay_Mod_Score(0));
    for (size_t p = 0; p < FreePlay_Mods.size(); ++p) {
        FreePlay_Listings* l = FreePlay_Mods[p].get();
        // An empty slot is skipped without shifting the numbers of the songs after it.
        if (!l) continue;
        const auto j = int32_t(p + 1);
        if (gd->is_FreePlay_Mod_Available(j)) {
            if (l->Lock_Container) l->Lock_Container->set_active(false);
            if (l->Opened_Container) l->Opened_Container->set_active(true);
            if (l->score_text) l->score_text->set_text("Score: ", gd->Get_FreePlay_Mod_Score(j));
        } else if (l->Mod_Price <= coins) {
            // This pass only switches buttons on; a song that costs too much keeps the state its
            // button already had.
            if (l->Buy_Mod_Btn) l->Buy_Mod_Btn->interactable = true;
        }
    }
}

void FreePlay_Scene_Controller::set_up_buttons_indexs() {
    Game_Counter* gd = get_game_data();
    const int32_t offset = gd ? gd->FreePlay_Levels_Offset : 0;
    if (tuto_buy_btn) tuto_buy_btn->Parameter_Index = offset;
    for (size_t p = 0; p < FreePlay_Mods.size(); ++p) {
        FreePlay_Listings* l = FreePlay_Mods[p].get();
        if (!l) continue;
        l->set_Up_Listing(int32_t(p + 1), this, main_btns_effects.get());
        // Without game data the index falls back to plain counting from an offset of 0, so the
        // first entry gets 1.
        if (l->buy_btn) l->buy_btn->Parameter_Index = gd ? gd->freeplay_scene_index(int32_t(p) + 1) : offset + int32_t(p) + 1;
    }
}

void FreePlay_Scene_Controller::Process_Play_Btn(int32_t Mod_index) {
    Game_Counter* gd = get_game_data();
    if (!gd) return;
    // Records the choice only; no scene is loaded here. The lose screen reads this flag to decide
    // where the score goes.
    gd->is_FreePlay_Mode = true;
    gd->Update_Mod_Index(Mod_index);
}

void FreePlay_Scene_Controller::Buy_Mod(int32_t Mod_Index) {
    // Refuses the tutorial's 0 as well, because the subtraction below would wrap to a huge
    // position. With five entries, 1 to 5 pass.
    if (Mod_Index < 1 || size_t(Mod_Index) > FreePlay_Mods.size()) return;
    FreePlay_Listings* bought = FreePlay_Mods[size_t(Mod_Index) - 1].get();
    Game_Counter* gd = get_game_data();
    if (!bought || !gd) return;
    // The button is only live when the balance covers the price; a call that
    // bypasses it must not spend coins the player does not have.
    if (bought->Mod_Price > coins) return;

    // The song and its price in one save: a purchase that could not be saved
    // is not shown as made (the platform has told the player why).
    const bool saved = gd->save_together([&] {
        // A first score of 0 is the only record of the purchase made here, so it must stay in the
        // same save as the payment.
        gd->Update_FreePlay_Mod_Score(Mod_Index, 0);
        gd->Update_Coins(-bought->Mod_Price);
    });
    if (!saved) return;
    if (bought->Lock_Container) bought->Lock_Container->set_active(false);
    if (bought->Opened_Container) bought->Opened_Container->set_active(true);
    // Must be refreshed before the loop below, which prices the other songs against it. Going from
    // 500 coins to 200 turns off the button of a song costing 250.
    coins = gd->Coins;
    if (coins_Text) coins_Text->set_text("", coins);

    for (size_t p = 0; p < FreePlay_Mods.size(); ++p) {
        FreePlay_Listings* l = FreePlay_Mods[p].get();
        if (!l || l == bought || gd->is_FreePlay_Mod_Available(int32_t(p + 1))) continue;
        if (l->Buy_Mod_Btn) l->Buy_Mod_Btn->interactable = l->Mod_Price <= coins;
    }
}

void FreePlay_Scene_Controller::Try_One_Time_Click(int32_t Mod_Index) {
    if (ad_steps::app_open_showing()) return;
    // The video's reply does not say which song it was for, so the choice waits here until
    // CompleteMethod().
    tmp_try_mod_index = Mod_Index;
    ad_steps::video_placement(IronSource_Placements::LevelOneTry_Placement);
    // The reply may come after this screen is gone. The reference is then empty, and the callback
    // still has to lift the ad suppression itself.
    lb::Ref<FreePlay_Scene_Controller> self(this);
    lb::ads().show_rewarded_video([self](bool completed, std::string_view advertiser) {
        if (self) self->CompleteMethod(completed, advertiser);
        else ad_steps::release_suppression();
    });
}

void FreePlay_Scene_Controller::CompleteMethod(bool completed, std::string_view /*advertiser*/) {
    if (completed) {
        if (Game_Counter* gd = get_game_data()) {
            gd->is_FreePlay_Mode = true;
            const int32_t b = gd->convert_ModIndex_FreePlay(tmp_try_mod_index);
            // The mode and the one-time flag are set before the scene change, so that they are in
            // place when the song starts.
            gd->Set_Is_One_Time_Play(true);
            gd->go_Loading_Scene(b);
        }
    }
    // Reached whether or not the video was completed; otherwise an abandoned video would leave the
    // suppression on.
    ad_steps::release_suppression();
}

Game_Counter* FreePlay_Scene_Controller::get_game_data() {
    // Searches the scene only while nothing is cached. The result can still be null, which is why
    // callers check it.
    if (!game_data) game_data = lb::find_object_of_type<Game_Counter>();
    return game_data.get();
}
