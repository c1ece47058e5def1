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

}  // namespace lb::trace
