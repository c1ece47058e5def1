/*
 * Pays out a won song and prepares the way on from the result screen. on_start() copies the mode
 * flags from Game_Counter, then takes either the short path of a one-time try or get_Data(), which
 * finds the next level, pays the coins and records the score. The base reward is thus already paid
 * when the player asks for the rewarded video, and CompleteMethod() adds just the difference.
 */
#include "frontend/wonscene_controller.h"

#include "ads/ad_steps.h"
#include "frontend/click_effect_callback.h"
#include "platform/ads.h"
#include "state/game_counter.h"

void WonScene_Controller::on_start() {
    Game_Counter* gd = get_game_data();
    if (gd) {
        is_One_Time_Try = gd->Is_One_Time_Play;
        is_freeplay = gd->is_FreePlay_Mode;
        if (is_freeplay && is_One_Time_Try) {
            // A try pays the plain reward and leads back to the list; the song stays locked.
            coins = gd->get_Win_Coins();
            if (coins_txt) coins_txt->set_text("", coins);
            gd->Update_Coins(coins);
            Score = gd->get_game_Score();
            if (score_txt) score_txt->set_text("Score: ", Score);
            // No next song is looked up on this path, so the button gets the same target as a
            // free-play win with nothing to follow.
            if (next_song_btn) next_song_btn->Parameter_Index = 2;
        } else {
            get_Data();
        }
    }
    start_routine(appear_buttons());

    ad_steps::offer_interstitial(this, IronSource_Placements::WonInter_Placement);
}

bool WonScene_Controller::on_event(std::string_view name) {
    if (name == "Next_Song_Click") { Next_Song_Click(); return true; }
    if (name == "claim5x") { claim5x(); return true; }
    return false;
}

void WonScene_Controller::get_Data() {
    Game_Counter* gd = get_game_data();
    if (!gd) return;
    is_next_available = false;
    // Copied before the payout because it names the song whose score is saved below.
    mod_index = gd->Mod_Index;
    if (is_freeplay) {
        after_index = 2;
        // Past the last song there is simply no next one: not a wrong index.
        is_next_available = mod_index + 1 < gd->freeplay_levels_length &&
                            gd->is_FreePlay_Mod_Available(mod_index + 1) && can_start(mod_index + 1);
        // The conditions above run in order: the range check comes first, so availability is not
        // asked for an index past the end. The scene index is filled in just for a next song that
        // exists, is owned and can be started.
        if (is_next_available) {
            next_scene_mod = mod_index + 1;
            next_Scene_Index = gd->freeplay_scene_index(mod_index + 1);
        }
    } else {
        after_index = 3;
        // Same test as for free play, but against the story level count and story availability.
        is_next_available = mod_index + 1 < gd->storyMode_levels_length &&
                            gd->is_StoryMode_Mod_Available(mod_index + 1) && can_start(mod_index + 1);
        if (is_next_available) {
            next_scene_mod = mod_index + 1;
            next_Scene_Index = gd->story_scene_index(next_scene_mod);
        }
    }
    if (is_next_available && next_song_btn) {
        // The button loads the next scene, while Next_Song_Click() records the matching index in
        // the counter.
        next_song_btn->Parameter_Index = next_Scene_Index;
        next_song_btn->loading_CallBack = true;
    }

    // The reward first: taking the score clears it.
    coins = gd->get_Win_Coins();
    // Story rewards grow with difficulty: 100 coins at hard level 2 become 300. The product is
    // taken in 64 bits and then limited to what can be stored, so it cannot overflow.
    if (!is_freeplay) coins = lb::saturate_to_stored(int64_t(coins) * (gd->get_Hard_Level() + 1));
    if (coins_txt) coins_txt->set_text("", coins);
    Score = gd->get_game_Score();
    if (score_txt) score_txt->set_text("Score: ", Score);
    // The reward and the best score are saved together or not at all.
    gd->save_together([&] {
        gd->Update_Coins(coins);
        if (is_freeplay) gd->Update_FreePlay_Mod_Score(mod_index, Score);
        else gd->Update_StoryMode_Mod_Score(mod_index, Score);
    });

    if (!is_next_available && next_song_btn) {
        // With no next song the button leads to the fallback scene chosen above for the mode.
        next_song_btn->Parameter_Index = after_index;
        next_song_btn->loading_CallBack = false;
    }
}

lb::Routine WonScene_Controller::appear_buttons() {
    // The buttons stay hidden for two seconds after the screen starts.
    co_await lb::wait_seconds(2);
    if (btn_appear_later) btn_appear_later->set_active(true);
}

// With no playable callback set, every song counts as startable.
bool WonScene_Controller::can_start(int32_t mod) const { return !playable || playable(is_freeplay, mod); }

void WonScene_Controller::Next_Song_Click() {
    // The fallback button must not move the counter on to another song.
    if (!is_next_available) return;
    if (Game_Counter* gd = get_game_data()) gd->Update_Mod_Index(next_scene_mod);
}

void WonScene_Controller::claim5x() {
    if (ad_steps::app_open_showing()) return;
    ad_steps::video_placement(IronSource_Placements::WonScene_Placement);
    // The video may end after this screen is gone, so the callback holds a reference it can test.
    // The suppression is released on either path.
    lb::Ref<WonScene_Controller> self(this);
    lb::ads().show_rewarded_video([self](bool completed, std::string_view advertiser) {
        if (self) self->CompleteMethod(completed, advertiser);
        else ad_steps::release_suppression();
    });
}

void WonScene_Controller::CompleteMethod(bool completed, std::string_view /*advertiser*/) {
    if (completed) {
        // The label shows the bigger reward only once it is saved.
        Game_Counter* gd = get_game_data();
        // The win has already paid the reward once, so four more make five: with 50 coins this
        // adds 200 and the label reads 250.
        if (gd && gd->Update_Coins(lb::saturate_to_stored(4LL * coins)) && coins_txt)
            coins_txt->set_text("", 5LL * coins);
    }
    // Runs for a video that was broken off as well; that case pays nothing.
    ad_steps::release_suppression();
}

void WonScene_Controller::interstitial_closed() { ad_steps::release_suppression(); }

Game_Counter* WonScene_Controller::get_game_data() {
    if (!game_data) game_data = lb::find_object_of_type<Game_Counter>();
    return game_data.get();
}
