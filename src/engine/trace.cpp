#include "platform/trace.h"

namespace lb::trace {

namespace {
Sink* g_sink = nullptr;
}

bool enabled() { return g_sink != nullptr; }
void emit(std::string_view ev, std::initializer_list<Field> fields) {
    if (g_sink) g_sink->event(ev, fields);
}
void set_sink(Sink* sink) { g_sink = sink; }

}  // namespace lb::trace
