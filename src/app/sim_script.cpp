/*
 * Reads the input script into a list of actions and then hands them out as the run's clock
 * advances. Parsing checks a line's form only; times that depend on other lines or on scene loads
 * stay as offsets. Schedule resolves them later, one line at a time and in script order, from the
 * recorded loads and the moment of the line before. The caller reports loads through scene_loaded
 * and asks due before each frame.
 */
#include "app/sim_script.h"

#include "platform/parse_number.h"

#include <sstream>

namespace lb::sim {

namespace {

bool to_double(std::string_view s, double& out) { return lb::parse_number(s, out); }
bool to_int(std::string_view s, int& out) { return lb::parse_number(s, out); }

// Splits at spaces and tabs. The words are views into the line, not copies; the click action
// relies on this to find where a name starts.
std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> w;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '\t') ++j;
        if (j > i) w.push_back(line.substr(i, j - i));
        i = j;
    }
    return w;
}

}  // namespace

// Stops at the first bad line and returns none of the lines before it. An empty script, or one
// with only comments, gives an empty list and no error.
std::optional<std::vector<Action>> parse_script(std::string_view text, std::string_view file, std::string& error) {
    std::vector<Action> out;
    int line_no = 0;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        ++line_no;
        // A '#' starts a comment wherever it stands, so a click name cannot contain one. Line
        // numbers still count comment and blank lines.
        if (auto hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const auto w = words(line);
        if (w.empty()) {
            if (end == text.size()) break;
            continue;
        }
        auto fail = [&](const std::string& msg) {
            error = std::string(file) + ":" + std::to_string(line_no) + ": " + msg;
            return std::nullopt;
        };
        Action a;
        a.line = line_no;
        std::string_view t = w[0];
        // "@scene:4+1.5" gives scene 4 and offset 1.5; "@scene:4" alone gets offset 0.
        if (t.rfind("@scene:", 0) == 0) {
            std::string_view rest = t.substr(7);
            size_t plus = rest.find('+');
            std::string_view num = plus == std::string_view::npos ? rest : rest.substr(0, plus);
            std::string_view off = plus == std::string_view::npos ? std::string_view("0") : rest.substr(plus + 1);
            if (!to_int(num, a.scene) || a.scene < 0) return fail("bad scene index in '" + std::string(t) + "'");
            if (!to_double(off, a.seconds) || a.seconds < 0) return fail("bad offset in '" + std::string(t) + "'");
            a.when = Action::When::AfterScene;
        } else if (t[0] == '+') {
            if (!to_double(t.substr(1), a.seconds) || a.seconds < 0) return fail("bad time '" + std::string(t) + "'");
            a.when = Action::When::AfterPrevious;
        } else {
            if (!to_double(t, a.seconds) || a.seconds < 0) return fail("bad time '" + std::string(t) + "'");
        }
        if (w.size() < 2) return fail("missing action after the time");
        const std::string_view act = w[1];
        auto lane_arg = [&](size_t i) -> bool {
            return w.size() > i && to_int(w[i], a.lane) && a.lane >= 1 && a.lane <= 4;
        };
        // Counts the words the action has taken, so that leftovers can be refused after the
        // branches. A new action with arguments must raise it.
        size_t used = 2;
        if (act == "press" || act == "release" || act == "tap") {
            a.kind = act == "press" ? Action::Kind::Press : act == "release" ? Action::Kind::Release : Action::Kind::Tap;
            if (!lane_arg(2)) return fail("'" + std::string(act) + "' needs a lane from 1 to 4");
            used = 3;
            // "tap 2 hold 0.3" has five words with its time, so used becomes 5. Without "hold" the
            // default of 0.05 stays.
            if (a.kind == Action::Kind::Tap && w.size() > 3) {
                if (w[3] != "hold" || w.size() < 5 || !to_double(w[4], a.hold) || a.hold < 0)
                    return fail("expected 'hold <seconds>' after the lane");
                used = 5;
            }
        } else if (act == "click") {
            if (w.size() < 3) return fail("'click' needs an object name");
            a.kind = Action::Kind::Click;
            // Object names may contain spaces: the rest of the line.
            const size_t start = size_t(w[2].data() - line.data());
            // Cut from the line itself, not joined from words, so that repeated spaces inside the
            // name are kept; only trailing blanks go.
            std::string_view name = line.substr(start);
            while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
            a.name = std::string(name);
            used = w.size();
        } else if (act == "pause-button") {
            a.kind = Action::Kind::PauseButton;
        } else if (act == "app-pause") {
            a.kind = Action::Kind::AppPause;
        } else if (act == "app-resume") {
            a.kind = Action::Kind::AppResume;
        } else if (act == "back-key") {
            a.kind = Action::Kind::BackKey;
            if (w.size() < 3 || !to_double(w[2], a.hold) || a.hold < 0) return fail("'back-key' needs a duration in seconds");
            used = 3;
        } else if (act == "ads") {
            a.kind = Action::Kind::Ads;
            if (w.size() < 3 || (w[2] != "complete" && w[2] != "skip" && w[2] != "decline"))
                return fail("'ads' needs complete, skip or decline");
            a.name = std::string(w[2]);
            used = 3;
        } else {
            return fail("unknown action '" + std::string(act) + "'");
        }
        if (w.size() > used) return fail("unexpected '" + std::string(w[used]) + "'");
        out.push_back(std::move(a));
        if (end == text.size()) break;
    }
    return out;
}

// Loads are appended in the order they are reported and are never removed, since a later line may
// still bind to an old one.
void Schedule::scene_loaded(int index, double t) { loads_.emplace_back(index, t); }

// Gives the time of line i, or nullopt while its scene load has not come. It relies on what due
// stored about the previous line, so it holds only for the line at next_.
std::optional<double> Schedule::moment(size_t i) {
    const Action& a = actions_[i];
    switch (a.when) {
        case Action::When::Absolute: return a.seconds;
        case Action::When::AfterPrevious: return previous_moment_ + a.seconds;
        case Action::When::AfterScene: {
            // The first load of that scene at or after the previous line's moment.
            // Lines bound to the same load stay on it; after a plain line, only
            // loads from its moment on count.
            const double from = previous_was_scene_ ? previous_bound_ : previous_moment_;
            // Say scene 4 loads at 10 and 30. "@scene:4+5" fires at 15, and a following
            // "@scene:4+6" still counts from 10 and fires at 16. A "+1" line then fires at 17, so
            // a further "@scene:4" skips the load at 10 and waits for 30.
            for (const auto& [idx, t] : loads_)
                if (idx == a.scene && t >= from - 1e-9) return t + a.seconds;
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// Stops at the first line that is not due, so a waiting line holds back those after it, even when
// their own times have passed. Several lines can come due in one call.
std::vector<Action> Schedule::due(double t) {
    std::vector<Action> out;
    while (next_ < actions_.size()) {
        auto m = moment(next_);
        if (!m || *m > t + 1e-9) break;
        const Action& a = actions_[next_];
        previous_was_scene_ = a.when == Action::When::AfterScene;
        // Taking the offset off again gives back the load time: 15 - 5 = 10. The slack in moment
        // covers the rounding this can bring.
        if (previous_was_scene_) previous_bound_ = *m - a.seconds;
        // Stores the planned moment, not t, so that frame steps do not add up. At 60 fps a line at
        // 0.51 comes out near 0.517, yet a following "+0.51" is still planned for 1.02.
        previous_moment_ = *m;
        out.push_back(a);
        ++next_;
    }
    return out;
}

}  // namespace lb::sim
