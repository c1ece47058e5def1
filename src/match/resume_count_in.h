// "Count in after resume": the pause page's resume hides the page and
// counts three of the song's beats on screen and aloud before the song goes
// on; the arrows stand still and the lanes are off meanwhile. Off, resume
// is at once, as the pause page does it. A new pause during the count
// (the app sent away) stops it and leaves the page up.
#pragma once

#include <array>

#include "platform/engine.h"
#include "platform/routine.h"
#include "platform/ui.h"

class Resume_Page_Controller;

class Resume_Count_In : public lb::Component {
public:
    lb::Ref<Resume_Page_Controller> pause_page;
    lb::Ref<lb::Object> page;       // the pause page object
    lb::Ref<lb::Image> number;      // shows count_3, count_2, count_1; active only while counting
    std::array<lb::Sprite, 3> counts;
    float step = 0.5f;              // seconds of real time per count

    void Resume();                  // the resume button
    bool counting() const;
    void on_update() override;

private:
    lb::Routine count();
    lb::RoutineHandle running_;
};
