/*
 * Plays the press feedback and then runs the pressed button's record. Set_Button_Click() stores
 * the record and its graphic and raises process_effect; from then on on_update() advances one fade
 * step per frame on the text or the image. After time_showing fade-ins, Click_call_Back() runs the
 * record and the effect goes idle. There is one set of state, so a click during a running effect
 * replaces the earlier record, which then doesn't run.
 */
#include "frontend/button_click_effect.h"

#include "frontend/click_effect_callback.h"
#include "platform/time.h"
#include "state/game_counter.h"
#include "state/music_controller.h"

void Button_Click_Effect::on_update() {
    if (!process_effect) return;
    if (is_txt) txt_effect();
    else img_effect();
}

void Button_Click_Effect::Set_Button_Click(Click_Effect_CallBack* obj, bool is_txt_btn, lb::Image* btn_img,
                                           lb::Text* txt) {
    tmp = obj;
    tmp_showing_count = 0;
    process_effect = true;
    is_txt = is_txt_btn;
    if (is_txt_btn) {
        tmp_txt = txt;
        if (txt) img_color = txt->color;
    } else {
        tmp_img = btn_img;
        if (btn_img) img_color = btn_img->color;
    }
    // Keeps the graphic's own colour and restarts only its opacity.
    img_color.a = 0;
    if (Music_Controller* m = get_Music()) m->play_Click_Effect();
}

void Button_Click_Effect::Click_call_Back() {
    Click_Effect_CallBack* record = tmp.get();
    // Cleared before the call, so a second Click_call_Back() doesn't run the same record again.
    tmp = nullptr;
    if (record) record->CallBack();
}

namespace {
// One frame of a fade-in; true when the fade-in just reached full opacity.
bool fade_step(lb::Color& c, float speed) {
    // At speed 600 and 60 frames a second this adds 0.1 a frame: about a sixth of a second per
    // fade-in, half a second for three.
    c.a += lb::Time::delta() * speed / 100.0f;
    return c.a >= 1.0f;
}
}  // namespace

void Button_Click_Effect::txt_effect() {
    const bool full = fade_step(img_color, speed);
    if (lb::Text* t = tmp_txt.get()) t->color = img_color;
    if (!full) return;
    if (++tmp_showing_count == time_showing) {
        tmp_showing_count = 0;
        // The last step may overshoot 1, so the caption is written once more to leave it exactly
        // opaque.
        img_color.a = 1;
        if (lb::Text* t = tmp_txt.get()) t->color = img_color;
        Click_call_Back();
        process_effect = false;
    } else {
        img_color.a = 0;
    }
}

void Button_Click_Effect::img_effect() {
    const bool full = fade_step(img_color, speed);
    if (lb::Image* i = tmp_img.get()) i->color = img_color;
    if (!full) return;
    if (++tmp_showing_count == time_showing) {
        tmp_showing_count = 0;
        img_color.a = 1;
        if (lb::Image* i = tmp_img.get()) i->color = img_color;
        Click_call_Back();
        process_effect = false;
    } else {
        img_color.a = 0;
    }
}

Music_Controller* Button_Click_Effect::get_Music() {
    // The search runs only while the reference is null; a hit is kept for later clicks.
    if (!music) music = lb::find_object_of_type<Music_Controller>();
    return music.get();
}

Game_Counter* Button_Click_Effect::get_game_Data() {
    if (!game_data) game_data = lb::find_object_of_type<Game_Counter>();
    return game_data.get();
}
