// A headless engine with the scripted services plugged in, plus probes that
// record what the game side sees.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "headless/app.h"
#include "headless/scripted_services.h"
#include "platform/engine.h"
#include "platform/trace.h"

namespace ads_test {

// Records every app pause / resume delivered to the components.
struct PauseProbe : lb::Component {
    std::vector<bool> events;
    void on_app_pause(bool paused) override { events.push_back(paused); }
};

// Keeps "ad" trace events as "kind/placement/outcome".
struct AdTrace : lb::trace::Sink {
    std::vector<std::string> lines;
    AdTrace() { lb::trace::set_sink(this); }
    ~AdTrace() override { lb::trace::set_sink(nullptr); }
    void event(std::string_view ev, std::initializer_list<lb::trace::Field> fields) override {
        if (ev != "ad") return;
        std::string line;
        for (const auto& f : fields) {
            if (!line.empty()) line += '/';
            line += std::string(f.s);
        }
        lines.push_back(line);
    }
};

struct AdsTest : ::testing::Test {
    lb::headless::App app;
    lb::headless::ScriptedServices services;

    AdsTest() { services.install(); }

    template <class T>
    T* make(const char* name) {
        return lb::create_object(name)->add<T>();
    }
    // Seconds of virtual real time.
    void run(double seconds) { app.run(seconds); }
    bool logged(const std::string& line) const {
        for (const auto& l : app.info_log())
            if (l == line) return true;
        return false;
    }
};

}  // namespace ads_test
