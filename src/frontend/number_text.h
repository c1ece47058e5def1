// Numbers as the screens write them.
#pragma once

#include <cstdint>
#include <string>

namespace number_text {

// "+12 ms", "0 ms", "-8 ms": an offset or a tap's error.
inline std::string signed_ms(int64_t ms) {
    std::string s = ms > 0 ? "+" : "";
    s += std::to_string(ms);
    s += " ms";
    return s;
}

}  // namespace number_text
