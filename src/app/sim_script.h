// The headless runner's input script: one timed action per line.
//
//   <time> press <lane> | release <lane> | tap <lane> [hold S]
//   <time> click <object name> | pause-button | app-pause | app-resume
//   <time> back-key <seconds> | ads <complete|skip|decline>
//
// <time> is seconds from the start, "+S" after the previous line, or
// "@scene:N+S" after scene N loaded (the first load of N at or after the
// previous line's moment).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lb::sim {

struct Action {
    enum class Kind { Press, Release, Tap, Click, PauseButton, AppPause, AppResume, BackKey, Ads };
    enum class When { Absolute, AfterPrevious, AfterScene };
    When when = When::Absolute;
    double seconds = 0;         // absolute time, or the offset
    int scene = -1;             // for AfterScene
    Kind kind = Kind::Press;
    int lane = 0;               // 1..4
    double hold = 0.05;         // tap hold, back-key duration
    std::string name;           // click target, ads mode
    int line = 0;
};

// Parses a whole script. On the first bad line returns nullopt and sets
// error to "FILE:LINE: what is wrong".
std::optional<std::vector<Action>> parse_script(std::string_view text, std::string_view file, std::string& error);

// Turns the script's times into moments as the run goes: each action is due
// when its moment has come; scene-bound lines wait for their load.
class Schedule {
public:
    explicit Schedule(std::vector<Action> actions) : actions_(std::move(actions)) {}
    // Call when a scene became active at time t.
    void scene_loaded(int index, double t);
    // Actions due at time t, in script order (each returned once).
    std::vector<Action> due(double t);
    bool finished() const { return next_ >= actions_.size(); }
    const Action* next() const { return finished() ? nullptr : &actions_[next_]; }

private:
    std::optional<double> moment(size_t i);
    std::vector<Action> actions_;
    std::vector<std::pair<int, double>> loads_;
    size_t next_ = 0;
    double previous_moment_ = 0;    // when the previous line fired
    double previous_bound_ = 0;     // the load time the previous scene-bound line used
    bool previous_was_scene_ = false;
};

}  // namespace lb::sim
