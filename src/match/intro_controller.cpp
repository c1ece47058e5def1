/*
 * Opens a song in one of two ways: by a countdown whose animation events play the sounds and start
 * the game, or, when a backup is pending, by starting from it at once. on_start picks the way, and
 * in the countdown nothing here starts the song until the Play_Go_Sound event arrives.
 */
#include "match/intro_controller.h"

#include "match/game_behaviour.h"
#include "state/game_counter.h"
#include "state/music_controller.h"

void Intro_Controller::on_start() {
    if (!main) return;
    if (Music_Controller* m = main->get_Music()) m->Stop_Music();
    Game_Counter* gc = main->get_game_data();
    if (!gc || !gc->get_Backup_State()) {
        if (Music_Controller* m = main->get_Music()) m->play_Intro_Sounds(0);
        return;   // the countdown animation does the rest through its events
    }
    // Continuing a lost song: no countdown, straight back to the snapshot.
    Hide_object();
    main->start_Game_by_Backup();
    // Cleared once used, so that the next scene start counts down again unless a new backup is
    // set.
    gc->set_Backup_State(false);
}

void Intro_Controller::Play_Two_Sound() {
    if (main)
        if (Music_Controller* m = main->get_Music()) m->play_Intro_Sounds(1);
}

void Intro_Controller::Play_Three_Sound() {
    if (main)
        if (Music_Controller* m = main->get_Music()) m->play_Intro_Sounds(2);
}

// The song starts even without a music controller; only the sound is skipped.
void Intro_Controller::Play_Go_Sound() {
    if (!main) return;
    if (Music_Controller* m = main->get_Music()) m->play_Intro_Sounds(3);
    main->Start_The_Game();
}

void Intro_Controller::Hide_object() {
    if (animator) animator->enabled = false;
    object().set_active(false);
}

bool Intro_Controller::on_event(std::string_view name) {
    if (name == "Play_Two_Sound") { Play_Two_Sound(); return true; }
    if (name == "Play_Three_Sound") { Play_Three_Sound(); return true; }
    if (name == "Play_Go_Sound") { Play_Go_Sound(); return true; }
    if (name == "Hide_object") { Hide_object(); return true; }
    return false;
}
