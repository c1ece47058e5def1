/*
 * Sets up the start screen in one pass: menu music, coin balance, banner, then an interstitial
 * offer. Two named events come back later, one to hide the banner and one to release the ad
 * suppression once the interstitial has closed. Music and counter are optional, and the ads are
 * requested without them.
 */
#include "frontend/startscene_controller.h"

#include "ads/ad_steps.h"
#include "platform/ads.h"
#include "state/game_counter.h"
#include "state/music_controller.h"

void StartScene_Controller::on_start() {
    music = lb::find_object_of_type<Music_Controller>();
    if (music) music->play_Default_Music();

    counter = lb::find_object_of_type<Game_Counter>();
    if (counter && coins_Text) coins_Text->set_text("", counter->Get_Coins());

    // The placement is set before the banner is shown, so that the request runs under it.
    ad_steps::banner_placement(IronSource_Placements::startScene_Placement);
    lb::ads().show_banner_bottom_adaptive();

    ad_steps::offer_interstitial(this, IronSource_Placements::startInter_Placement);
}

bool StartScene_Controller::on_event(std::string_view name) {
    if (name == "hide_banner_ad") { hide_banner_ad(); return true; }
    if (name == "interstitial_closed") { interstitial_closed(); return true; }
    return false;
}

void StartScene_Controller::interstitial_closed() { ad_steps::release_suppression(); }

void StartScene_Controller::hide_banner_ad() { lb::ads().hide_banner(); }
