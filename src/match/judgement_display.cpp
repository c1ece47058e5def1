/*
 * Polls the referee's hit count and, when it changes, restarts the age that drives both the fade
 * and the pop. Several hits within one frame show only the last one's word. The word stays
 * transparent until the first hit, because the age starts huge and clamps alpha to 0.
 */
#include "match/judgement_display.h"

#include <algorithm>

#include "match/game_behaviour.h"
#include "match/hit_timing.h"
#include "platform/time.h"

namespace {
constexpr lb::Color kWordColor[lb::judge::kWords] = {
    {1.0f, 0.9f, 0.35f, 1}, {0.5f, 1.0f, 0.6f, 1}, {0.45f, 0.8f, 1.0f, 1}, {0.8f, 0.75f, 0.9f, 1}};
}  // namespace

void Judgement_Display::on_start() {
    // Hits counted before this start show no word.
    seen_ = referee ? referee->timing.count : 0;
    if (word) {
        word->color.a = 0;
        word->live = true;   // a new word at every hit: drawn from cached glyphs
    }
}

void Judgement_Display::on_update() {
    Game_Behaviour* g = referee.get();
    lb::Text* w = word.get();
    if (!g || !w) return;
    if (g->timing.count != seen_) {
        seen_ = g->timing.count;
        const auto k = size_t(g->timing.last_word());
        w->set_text(lb::judge::kText[k]);
        w->color = kWordColor[k];
        age_ = 0;
    }
    age_ += lb::Time::delta();   // game time: a pause holds the word
    // With show_seconds at 0.45, alpha is 1 up to 0.45 s, 0.5 at 0.675 s and 0 from 0.9 s.
    w->color.a = std::clamp(2 - age_ / show_seconds, 0.0f, 1.0f);
    const float pop = still ? 1.0f : 1.0f + 0.25f * std::clamp(1 - age_ / 0.1f, 0.0f, 1.0f);
    w->object().transform.scale = {pop, pop};
}
