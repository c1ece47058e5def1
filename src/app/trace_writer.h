// Writes trace events as compact JSON lines: "t", "frame", "ev", then the
// event's fields in the order given.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "platform/trace.h"

namespace lb::sim {

class TraceWriter final : public trace::Sink {
public:
    // clock() gives (virtual real time, frame number) for each line.
    TraceWriter(std::FILE* out, std::function<std::pair<double, long>()> clock) : out_(out), clock_(std::move(clock)) {}
    void event(std::string_view ev, std::initializer_list<trace::Field> fields) override;

    // Called for every event, written or not (the runner watches for --until).
    std::function<void(std::string_view ev, std::initializer_list<trace::Field> fields)> on_event;
    bool quiet = false;

    static void append_json_string(std::string& out, std::string_view s);
    static void append_number(std::string& out, double v);   // at most 3 decimals, no trailing zeros

private:
    std::FILE* out_;
    std::function<std::pair<double, long>()> clock_;
    std::string line_;
};

}  // namespace lb::sim
