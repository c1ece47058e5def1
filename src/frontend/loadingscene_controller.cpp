/*
 * Works out which scene comes next and loads it while writing the percentage. on_start takes the
 * target from Game_Counter, falls back to index 1 when there is no counter or the index is out of
 * range, and hands it to LoadLevel. That starts a coroutine which polls the load once a frame
 * until it is done.
 */
#include "frontend/loadingscene_controller.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "platform/log.h"
#include "state/game_counter.h"

int32_t LoadingScene_Controller::progress_percent(float progress) {
    // A progress of 0.45 gives 50, and anything from 0.9 up stays at 100.
    const float k = std::clamp(progress / 0.9f, 0.0f, 1.0f);
    return int32_t(k * 100.0f);
}

void LoadingScene_Controller::on_start() {
    int32_t target = 1;
    if (Game_Counter* d = get_Data()) {
        if (d->get_Tutoriel_State()) {
            if (d->scene_CallBack) target = d->get_Callback_Index();
        } else {
            // The flag with the first-run progress, in one save: a start cut
            // short leaves neither, and the next start sets both up again.
            d->save_together([d] {
                d->Set_Tutoriel_State(true);
                d->Process_Game_Init();
            });
        }
    } else {
        lb::log_error("Loading scene: no Game_Counter in the scene; opening the start screen");
    }
    if (target < 0 || target >= lb::scene_count()) {
        lb::log_error("Loading scene: build index " + std::to_string(target) +
                      " is not in the build list; opening the start screen");
        target = 1;
    }
    go_to_index = target;
    LoadLevel(go_to_index);
}

void LoadingScene_Controller::LoadLevel(int32_t sceneIndex) { start_routine(LoadAsynchronasly(sceneIndex)); }

lb::Routine LoadingScene_Controller::LoadAsynchronasly(int32_t sceneIndex) {
    lb::AsyncLoad operation = lb::load_scene_async(sceneIndex);
    if (!operation.valid()) co_return;   // not in the build list; the engine has said so
    while (!operation.done()) {
        if (lb::Text* t = progress_text.get()) {
            char buf[16];
            // One byte is held back for the percent sign. The text has no terminating zero, so its
            // length is passed on explicitly.
            auto res = std::to_chars(buf, buf + sizeof buf - 1, progress_percent(operation.progress()));
            *res.ptr++ = '%';
            t->set_text(std::string_view(buf, size_t(res.ptr - buf)));
        }
        // Gives the frame back to the engine; without it the loop would spin and the text would
        // never be drawn.
        co_await lb::next_frame();
    }
}

Game_Counter* LoadingScene_Controller::get_Data() {
    if (!data) data = lb::find_object_of_type<Game_Counter>();
    return data.get();
}
