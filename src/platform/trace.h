// Optional trace of what happens in a run (the headless runner prints it).
// Costs one branch when no trace is attached.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

namespace lb::trace {

struct Field {
    enum class Kind : uint8_t { Int, Float, Str, Bool };
    std::string_view key;
    Kind kind;
    int64_t i = 0;
    double f = 0;
    std::string_view s;

    Field(std::string_view k, int v) : key(k), kind(Kind::Int), i(v) {}
    Field(std::string_view k, long v) : key(k), kind(Kind::Int), i(v) {}
    Field(std::string_view k, long long v) : key(k), kind(Kind::Int), i(v) {}
    Field(std::string_view k, float v) : key(k), kind(Kind::Float), f(v) {}
    Field(std::string_view k, double v) : key(k), kind(Kind::Float), f(v) {}
    Field(std::string_view k, bool v) : key(k), kind(Kind::Bool), i(v ? 1 : 0) {}
    Field(std::string_view k, std::string_view v) : key(k), kind(Kind::Str), s(v) {}
    Field(std::string_view k, const char* v) : key(k), kind(Kind::Str), s(v) {}
};

class Sink {
public:
    virtual ~Sink() = default;
    virtual void event(std::string_view ev, std::initializer_list<Field> fields) = 0;
};

bool enabled();
void emit(std::string_view ev, std::initializer_list<Field> fields = {});
void set_sink(Sink* sink);   // nullptr detaches

// At most this many of one event in a row within a frame are written; the
// rest are counted and told in one "repeated" event ({"of": ev, "count": n})
// when another event comes or the frame ends.
inline constexpr int repeat_cap = 1000;
// `count` times the same event, without a loop over them.
void emit_repeated(std::string_view ev, int64_t count, std::initializer_list<Field> fields = {});
// The end of a frame (the engine calls it): tells what was held back.
void end_frame();

}  // namespace lb::trace
