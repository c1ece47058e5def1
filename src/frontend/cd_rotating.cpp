#include "frontend/cd_rotating.h"

#include "platform/time.h"

void Cd_Rotating::on_update() {
    if (move_cd) rotate();
}

void Cd_Rotating::rotate() {
    counter += lb::Time::delta() * speed;
    if (lb::Object* r = rect.get()) r->transform.rotation = counter;
    // Drops the excess once per turn, as the disc always has.
    if (counter >= 360) counter = 0;
}
