// Small text helpers the chart readers share.
#pragma once

#include <cctype>
#include <cstdlib>
#include <cmath>
#include <cstdint>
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

// The text with every byte that is not part of well-formed UTF-8 replaced
// by U+FFFD: charts from older editors carry titles in other encodings, and
// everything we write (song.json, messages) is UTF-8.
inline std::string mended_utf8(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        bool ok = len > 0 && i + len <= s.size();
        for (size_t k = 1; ok && k < len; ++k) ok = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
        if (ok && len > 1) {
            // No overlong forms, no surrogates, nothing past U+10FFFF.
            uint32_t cp = c & (0xFF >> (len + 1));
            for (size_t k = 1; k < len; ++k) cp = cp << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3F);
            static constexpr uint32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
            ok = cp >= kLeast[len] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
        }
        if (ok) {
            out.append(s.substr(i, len));
            i += len;
        } else {
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out;
}

inline bool parse_int(std::string_view s, long& out) {
    double v;
    if (!parse_number(s, v) || v != std::floor(v) || std::fabs(v) > 1e9) return false;
    out = static_cast<long>(v);
    return true;
}

}  // namespace lb::chart_import
