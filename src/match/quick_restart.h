// Quick restart: the restart key held for a moment in a song does what the
// pause page's RESTART does, under the same rules (not in a one-time try).
// Real time, so it works on the pause page too.
#pragma once

#include "platform/engine.h"

class Resume_Page_Controller;

class Quick_Restart : public lb::Component {
public:
    static constexpr float kHoldSeconds = 0.4f;
    lb::Ref<Resume_Page_Controller> pause_page;
    float held = 0;   // seconds the key has been down

    void on_update() override;
};
