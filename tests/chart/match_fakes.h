// What the chart side reported to the (fake) match components, in order.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "platform/audio.h"

struct Reports {
    std::vector<std::string> events;
    std::vector<lb::AudioClip> clips;
    void clear() { events.clear(), clips.clear(); }
    long count(const std::string& e) const { return std::count(events.begin(), events.end(), e); }
};

Reports& reports();
