#include "platform/trace.h"

#include <algorithm>
#include <cstring>

namespace lb::trace {

namespace {

Sink* g_sink = nullptr;
// The event repeating now, and how many of it were held back. A fixed
// buffer: the trace allocates nothing per event.
char g_last[48] = {};
size_t g_last_size = 0;
int64_t g_run = 0;
int64_t g_held_back = 0;

bool same_as_last(std::string_view ev) {
    return ev.size() == g_last_size && std::memcmp(ev.data(), g_last, ev.size()) == 0;
}

void tell_held_back() {
    if (g_held_back > 0 && g_sink) {
        const long long n = g_held_back;
        g_held_back = 0;
        g_sink->event("repeated", {{"of", std::string_view(g_last, g_last_size)}, {"count", n}});
    }
    g_held_back = 0;
}

// Counts `count` of `ev`; returns how many of them to write.
int64_t admit(std::string_view ev, int64_t count) {
    if (!same_as_last(ev) || ev.size() > sizeof g_last) {
        tell_held_back();
        g_last_size = std::min(ev.size(), sizeof g_last);
        std::memcpy(g_last, ev.data(), g_last_size);
        g_run = 0;
    }
    const int64_t room = std::max<int64_t>(0, repeat_cap - g_run);
    const int64_t written = std::min(room, count);
    g_run += count;
    g_held_back += count - written;
    return written;
}

}  // namespace

bool enabled() { return g_sink != nullptr; }

void emit(std::string_view ev, std::initializer_list<Field> fields) {
    if (g_sink && admit(ev, 1) == 1) g_sink->event(ev, fields);
}

void emit_repeated(std::string_view ev, int64_t count, std::initializer_list<Field> fields) {
    if (!g_sink || count <= 0) return;
    for (int64_t i = admit(ev, count); i > 0; --i) g_sink->event(ev, fields);
}

void end_frame() {
    tell_held_back();
    g_last_size = 0;
    g_run = 0;
}

void set_sink(Sink* sink) {
    end_frame();
    g_sink = sink;
}

}  // namespace lb::trace
