// A runner script through the parser, and the parsed actions through the
// schedule: a bad line is one error naming the file and its line; a good
// script hands out each action once, in order.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/sim_script.h"
#include "fuzz_support.h"

using lb::sim::Action;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    auto actions = lb::sim::parse_script(text, "play.txt", error);
    if (!actions) {
        LBFUZZ_CHECK(lbfuzz::starts_with(error, "play.txt:"), error);
        const std::string_view rest = std::string_view(error).substr(9);
        const size_t digits = rest.find_first_not_of("0123456789");
        LBFUZZ_CHECK(digits > 0 && digits != std::string_view::npos && rest.substr(digits, 2) == ": ", error);
        return 0;
    }
    int last_line = 0;
    for (const Action& a : *actions) {
        LBFUZZ_CHECK(a.line > last_line, std::to_string(a.line));
        last_line = a.line;
        LBFUZZ_CHECK(std::isfinite(a.seconds) && a.seconds >= 0, std::to_string(a.seconds));
        LBFUZZ_CHECK(std::isfinite(a.hold) && a.hold >= 0, std::to_string(a.hold));
        if (a.when == Action::When::AfterScene) LBFUZZ_CHECK(a.scene >= 0, std::to_string(a.scene));
        switch (a.kind) {
            case Action::Kind::Press:
            case Action::Kind::Release:
            case Action::Kind::Tap: LBFUZZ_CHECK(a.lane >= 1 && a.lane <= 4, std::to_string(a.lane)); break;
            case Action::Kind::Click:
                LBFUZZ_CHECK(!a.name.empty() && a.name.back() != ' ' && a.name.back() != '\t', a.name);
                break;
            case Action::Kind::Ads:
                LBFUZZ_CHECK(a.name == "complete" || a.name == "skip" || a.name == "decline", a.name);
                break;
            default: break;
        }
    }

    // Ten virtual seconds at 60 fps; every scene a script names loads once a
    // second, in turn, so scene-bound lines have loads to wait for.
    std::vector<int> scenes;
    for (const Action& a : *actions)
        if (a.when == Action::When::AfterScene && scenes.size() < 8) scenes.push_back(a.scene);
    lb::sim::Schedule schedule(*actions);
    size_t handed_out = 0;
    for (int frame = 0; frame <= 600; ++frame) {
        const double t = frame / 60.0;
        if (frame % 60 == 0 && !scenes.empty()) schedule.scene_loaded(scenes[size_t(frame / 60) % scenes.size()], t);
        for (const Action& a : schedule.due(t)) {
            LBFUZZ_CHECK(handed_out < actions->size(), "more actions due than parsed");
            LBFUZZ_CHECK(a.line == (*actions)[handed_out].line, std::to_string(a.line));
            ++handed_out;
        }
    }
    LBFUZZ_CHECK(schedule.finished() == (handed_out == actions->size()), std::to_string(handed_out));
    return 0;
}
