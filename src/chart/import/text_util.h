// Small text helpers the chart readers share.
#pragma once

#include <cctype>
#include <cstdlib>
#include <cmath>
#include <string>
#include <string_view>

namespace lb::chart_import {

// A parse problem: the reader stops, and the public entry point turns it
// into "NAME: line L: what".
struct ParseFailure {
    int line;
    std::string what;
};

inline bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

inline std::string_view trim(std::string_view s) {
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}

inline std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

inline int count_lines(std::string_view s) {
    int n = 0;
    for (char c : s) n += c == '\n';
    return n;
}

// Text as a message quotes it: at most 40 bytes, control bytes as '?'.
inline std::string quoted(std::string_view s) {
    std::string out = "\"";
    for (size_t i = 0; i < s.size() && i < 40; ++i)
        out += static_cast<unsigned char>(s[i]) < 0x20 ? '?' : s[i];
    if (s.size() > 40) out += "...";
    return out + "\"";
}

// A finite decimal number (no hex, no inf/nan), the whole text.
inline bool parse_number(std::string_view s, double& out) {
    s = trim(s);
    if (s.empty() || s.size() > 64) return false;
    for (char c : s)
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E'))
            return false;
    const std::string copy(s);
    char* end = nullptr;
    const double v = std::strtod(copy.c_str(), &end);
    if (end != copy.c_str() + copy.size() || !std::isfinite(v)) return false;
    out = v;
    return true;
}

inline bool parse_int(std::string_view s, long& out) {
    double v;
    if (!parse_number(s, v) || v != std::floor(v) || std::fabs(v) > 1e9) return false;
    out = static_cast<long>(v);
    return true;
}

}  // namespace lb::chart_import
