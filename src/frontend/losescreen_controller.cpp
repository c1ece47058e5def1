/*
 * Settles a lost song: pays the coins, records the score, aims the Menu and Replay buttons and may
 * offer a continue for a rewarded video. A one-time try is handled inside on_start() and stores no
 * score; other losses go through get_Data(), which also sets the scene a continue returns to.
 * continue_offered_ guards both the request for the video and its reply.
 */
#include "frontend/losescreen_controller.h"

#include "ads/ad_steps.h"
#include "frontend/click_effect_callback.h"
#include "frontend/script_animation.h"
#include "platform/ads.h"
#include "state/game_counter.h"

void LoseScreen_Controller::on_start() {
    Game_Counter* gd = get_game_data();
    if (gd) {
        if (!gd->Allowed_To_Buckup) {
            // Lost on the slider at the end of the chart: nothing to continue.
            if (continue_stuff) continue_stuff->Stop_Continue();
            continue_offered_ = false;
            // Put back at once, so the refusal covers this loss only.
            gd->Allowed_To_Buckup = true;
        }
        is_Freeplay_Mod = gd->is_FreePlay_Mode;
        if (is_Freeplay_Mod && gd->Is_One_Time_Play) {
            // Half the usual reward, rounded down: 25 becomes 12. It is read before the score,
            // which is cleared when taken.
            coins = gd->get_Win_Coins() / 2;
            if (coins_txt) coins_txt->set_text("", coins);
            gd->Update_Coins(coins);
            Score = gd->get_game_Score();
            if (score_txt) score_txt->set_text("Score: ", Score);
            Miss = gd->get_Misses();
            if (miss_txt) miss_txt->set_text("Miss: ", Miss);
            // Scene 2 is where Menu leads after an ordinary free-play loss, so Replay goes there
            // and not back into the song.
            if (Replay_btn) Replay_btn->Parameter_Index = 2;
            if (Menu_btn) Menu_btn->Parameter_Index = 1;
            // A try is spent once lost: there is no song scene to resume into,
            // and a continue left pending would leak into the next song.
            if (continue_stuff) continue_stuff->Stop_Continue();
            continue_offered_ = false;
        } else {
            get_Data();
        }
    }
    start_routine(appear_buttons());

    ad_steps::offer_interstitial(this, IronSource_Placements::LostInter_Placement);
}

bool LoseScreen_Controller::on_event(std::string_view name) {
    if (name == "process_Continue_Game") { process_Continue_Game(); return true; }
    return false;
}

void LoseScreen_Controller::get_Data() {
    Game_Counter* gd = get_game_data();
    if (!gd) return;
    const int32_t a = gd->Mod_Index;
    // The reward first: taking the score clears it.
    coins = gd->get_Win_Coins();
    // Story mode multiplies by hard level plus one: 40 coins at level 2 become 120. The product is
    // formed in 64 bits so that it cannot overflow before it is limited.
    if (!is_Freeplay_Mod) coins = lb::saturate_to_stored(int64_t(coins) * (gd->get_Hard_Level() + 1));
    if (coins_txt) coins_txt->set_text("", coins);
    Score = gd->get_game_Score();
    if (score_txt) score_txt->set_text("Score: ", Score);
    Miss = gd->get_Misses();
    if (miss_txt) miss_txt->set_text("Miss: ", Miss);
    // The reward and the best score are saved together or not at all.
    gd->save_together([&] {
        gd->Update_Coins(coins);
        if (is_Freeplay_Mod) gd->Update_FreePlay_Mod_Score(a, Score);
        else gd->Update_StoryMode_Mod_Score(a, Score);
    });
    if (is_Freeplay_Mod) {
        after_index = 2;
        // Kept in a member because both the Replay button and a granted continue lead to this
        // scene.
        modScene_index = gd->freeplay_scene_index(a);
    } else {
        after_index = 3;
        modScene_index = gd->story_scene_index(a);
    }
    if (Menu_btn) Menu_btn->Parameter_Index = after_index;
    if (Replay_btn) Replay_btn->Parameter_Index = modScene_index;
}

lb::Routine LoseScreen_Controller::appear_buttons() {
    // Suspends only this routine; the rest of the screen keeps running during the two seconds.
    co_await lb::wait_seconds(2);
    if (btn_appear_later) btn_appear_later->set_active(true);
}

void LoseScreen_Controller::process_Continue_Game() {
    // The event can arrive even after the offer was withdrawn, so the flag decides, not the
    // button.
    if (!continue_offered_) return;
    if (ad_steps::app_open_showing()) return;
    ad_steps::video_placement(IronSource_Placements::LostContinue_Placement);
    // If the screen has gone by the time the video replies, the callback only lifts the
    // suppression.
    lb::Ref<LoseScreen_Controller> self(this);
    lb::ads().show_rewarded_video([self](bool completed, std::string_view advertiser) {
        if (self) self->CompleteMethod(completed, advertiser);
        else ad_steps::release_suppression();
    });
}

void LoseScreen_Controller::CompleteMethod(bool completed, std::string_view /*advertiser*/) {
    if (completed && continue_offered_) {
        if (Game_Counter* gd = get_game_data()) {
            gd->process_Backup_Lost_Data = true;
            // get_Data() cleared the stored score by taking it, so it is handed back before the
            // song's scene loads.
            gd->update_game_data(Score, 0, 0);
        }
        lb::load_scene(modScene_index);
    }
    // Also runs when the video was not completed, so later ads are not held back.
    ad_steps::release_suppression();
}

void LoseScreen_Controller::interstitial_closed() { ad_steps::release_suppression(); }

Game_Counter* LoseScreen_Controller::get_game_data() {
    if (!game_data) game_data = lb::find_object_of_type<Game_Counter>();
    return game_data.get();
}
