#include "match/quick_restart.h"

#include "match/resume_page_controller.h"
#include "platform/input.h"
#include "platform/time.h"

void Quick_Restart::on_update() {
    if (!lb::key_held(lb::Key::Restart)) {
        held = 0;
        return;
    }
    if (held >= kHoldSeconds) return;   // done already: the scene is about to go
    held += lb::Time::unscaled_delta();
    if (held < kHoldSeconds) return;
    Resume_Page_Controller* page = pause_page.get();
    // The page's own button says whether a restart is allowed here.
    if (!page || (page->Restart_Btn && !page->Restart_Btn->interactable)) return;
    page->Restart_click();
}
