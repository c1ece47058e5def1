#include "match/resume_count_in.h"

#include "match/resume_page_controller.h"
#include "state/music_controller.h"
#include "state/player_settings.h"

bool Resume_Count_In::counting() const { return number && number->object().active_self(); }

void Resume_Count_In::Resume() {
    Resume_Page_Controller* rp = pause_page.get();
    if (!rp) return;
    if (!Player_Settings::count_in() || !number) {
        rp->Resume_Click();
        return;
    }
    if (counting()) return;
    if (page) page->set_active(false);
    number->object().set_active(true);
    running_ = start_routine(count());
}

// Real time: the game clock stands still until the song goes on.
lb::Routine Resume_Count_In::count() {
    for (int i = 0; i < 3; ++i) {
        if (lb::Image* n = number.get()) n->sprite = counts[size_t(i)];
        if (Music_Controller* m = Music_Controller::Instance()) m->play_Intro_Sounds(i);
        co_await lb::wait_real_seconds(step);
    }
    if (lb::Image* n = number.get()) n->object().set_active(false);
    if (Resume_Page_Controller* rp = pause_page.get()) rp->Resume_Click();
}

void Resume_Count_In::on_update() {
    // Paused again (the app went away): the page is back, the count is off.
    if (counting() && page && page->active_self()) {
        stop_routine(running_);
        number->object().set_active(false);
    }
}
