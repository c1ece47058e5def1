/*
 * Pulses the image by moving its size toward end_Size each update and swapping that target between
 * low_size and max_Size on arrival. Stop_Continue ends the pulse.
 */
#include "frontend/script_animation.h"

#include "platform/time.h"

void Script_Animation::on_start() { end_Size = max_Size; }

void Script_Animation::on_update() {
    if (do_fade) process_fading();
}

void Script_Animation::process_fading() {
    lb::Image* img = animated_object.get();
    if (!img) return;
    lb::Vec2& size = img->object().transform.size;
    // move_towards stops exactly on the target and never passes it, which the equality test below
    // relies on.
    size = lb::move_towards(size, end_Size, lb::Time::delta() * speed);
    // Only the widths decide the turn.
    if (size.x == end_Size.x) end_Size = (end_Size.x != low_size.x) ? low_size : max_Size;
}

void Script_Animation::Stop_Continue() {
    if (lb::Button* b = btn.get()) b->interactable = false;
    if (lb::Image* img = animated_object.get()) img->color = {0.7075472f, 0.7075472f, 0.7075472f, 1};
    if (lb::Text* t = text.get()) t->color = {0.682353f, 0.4078432f, 0.08235294f, 1};
    do_fade = false;
}
