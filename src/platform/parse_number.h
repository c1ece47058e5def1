// Numbers from text, the same on every standard library: the whole text must
// be the number, nothing before or after it.
//   integers: [-]digits (from_chars, which every library has)
//   floats:   [-](digits[.digits] | .digits)[(e|E)[+|-]digits], finite
// Floats are checked against that grammar here and converted by the C
// library, because floating-point from_chars is missing from some standard
// libraries and strtod alone would also take hex, "inf" and leading spaces.
// (The game never changes the C locale, so the decimal point stays a point.)
#pragma once

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>
#include <type_traits>

namespace lb {

namespace detail {

inline bool is_decimal_float(std::string_view s) {
    size_t i = 0;
    auto digits = [&] {
        const size_t from = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        return i - from;
    };
    if (i < s.size() && s[i] == '-') ++i;
    size_t mantissa = digits();
    if (i < s.size() && s[i] == '.') {
        ++i;
        mantissa += digits();
    }
    if (mantissa == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        if (digits() == 0) return false;
    }
    return i == s.size();
}

}  // namespace detail

template <class T>
bool parse_number(std::string_view s, T& out) {
    static_assert(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>);
    if constexpr (std::is_integral_v<T>) {
        if (s.empty()) return false;
        auto r = std::from_chars(s.data(), s.data() + s.size(), out);
        return r.ec == std::errc() && r.ptr == s.data() + s.size();
    } else {
        if (!detail::is_decimal_float(s)) return false;
        char small[64];
        std::string large;
        const char* text = small;
        if (s.size() < sizeof small) {
            s.copy(small, s.size());
            small[s.size()] = '\0';
        } else {
            large.assign(s);
            text = large.c_str();
        }
        errno = 0;
        T v;
        if constexpr (std::is_same_v<T, float>) v = std::strtof(text, nullptr);
        else if constexpr (std::is_same_v<T, double>) v = std::strtod(text, nullptr);
        else v = std::strtold(text, nullptr);
        // ERANGE also flags underflow to a denormal; only overflow is refused.
        if (!std::isfinite(v) || (errno == ERANGE && std::fabs(v) > 1)) return false;
        out = v;
        return true;
    }
}

}  // namespace lb
