// Device vibration.
#pragma once

namespace lb {

class Vibration {
public:
    virtual ~Vibration() = default;
    virtual void vibrate() = 0;                 // the platform's default pulse
    virtual void vibrate_ms(int milliseconds) = 0;
};

Vibration& vibration();

}  // namespace lb
