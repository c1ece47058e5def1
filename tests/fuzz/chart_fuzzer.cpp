// A chart file's bytes through the chart parser: either a chart the scenes
// can play or one error line that names the file.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "scenes/catalog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string name = "songs/x/player.json";
    std::string error;
    size_t warnings = 0;
    auto story = lb::parse_chart(text, name, error, [&](std::string_view w) {
        LBFUZZ_CHECK(lbfuzz::starts_with(w, name + ": note "), w);
        ++warnings;
    });
    if (!story) {
        LBFUZZ_CHECK(lbfuzz::starts_with(error, name + ": ") && error.size() > name.size() + 2, error);
        return 0;
    }
    LBFUZZ_CHECK(error.empty(), error);
    LBFUZZ_CHECK(!story->notes.empty(), "a loaded chart has notes");
    // At most one warning about the lane and one about the order per note.
    LBFUZZ_CHECK(warnings <= 2 * story->notes.size(), std::to_string(warnings));
    for (const auto& n : story->notes) {
        LBFUZZ_CHECK(n.Hold_Long >= 0, std::to_string(n.Hold_Long));
        LBFUZZ_CHECK(std::isfinite(n.Delay) && std::isfinite(n.Speed), "finite times and speeds");
    }
    return 0;
}
