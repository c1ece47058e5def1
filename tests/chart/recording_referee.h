// A referee that only records what the chart side reports, in order, so
// the chart tests see exactly those reports and nothing of the match runs.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "chart/chart_listener.h"
#include "platform/audio.h"
#include "platform/engine.h"

struct Reports {
    std::vector<std::string> events;
    std::vector<lb::AudioClip> clips;
    void clear() { events.clear(), clips.clear(); }
    long count(const std::string& e) const { return std::count(events.begin(), events.end(), e); }
};

inline Reports& reports() {
    static Reports r;
    return r;
}

class RecordingReferee : public lb::Component, public lb::ChartListener {
public:
    lb::Ref<lb::AudioSource> music;   // takes the next chart's clip, as the real referee's does
    bool player_ended = false;
    bool opponent_ended = false;

    void hold_started(Arrow_Behaviour*, int32_t lane) override { say("hold_click " + std::to_string(lane)); }
    void hold_step(int32_t lane) override { say("hold_step " + std::to_string(lane)); }
    void hold_ran_out() override { say("hold_done"); }
    void note_missed() override { say("miss"); }
    // Both sides must have ended before the song goes on.
    void phrase_ended(lb::ChartSide side) override {
        (side == lb::ChartSide::Player ? player_ended : opponent_ended) = true;
        say(std::string("phrase_end") + (player_ended ? " player" : "") + (opponent_ended ? " opponent" : ""));
        if (!player_ended || !opponent_ended) return;
        player_ended = opponent_ended = false;
        say("both_ended");
    }
    void opponent_sang(int32_t lane) override {
        say("camera_enemy");
        say("sing " + std::to_string(lane));
    }
    void next_chart(lb::AudioClip clip) override {
        reports().clips.push_back(clip);
        if (music) {
            music->set_clip(clip);
            music->play();
        }
    }
    void song_over() override { say("result"); }

private:
    static void say(std::string e) { reports().events.push_back(std::move(e)); }
};
