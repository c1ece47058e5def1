// The runner's command line: the input is one argument per line. A bad
// command line is refused with a message; a good one gives options the
// runner can use as they are.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/sim_options.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> args{"lanebeat-sim"};
    for (size_t pos = 0; pos < text.size();) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        args.emplace_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    lb::sim::SimOptions o;
    std::string error;
    if (!lb::sim::parse_sim_options(int(args.size()), argv.data(), o, error)) {
        LBFUZZ_CHECK(!error.empty(), "a refused command line says why");
        return 0;
    }
    LBFUZZ_CHECK(error.empty(), error);
    LBFUZZ_CHECK(o.scene >= 0, std::to_string(o.scene));
    LBFUZZ_CHECK(std::isfinite(o.seconds) && o.seconds > 0, std::to_string(o.seconds));
    LBFUZZ_CHECK(o.fps >= 1 && o.fps <= 1000, std::to_string(o.fps));
    LBFUZZ_CHECK(o.ads == "complete" || o.ads == "skip" || o.ads == "decline", o.ads);
    for (const auto& [t, file] : o.screenshots) {
        LBFUZZ_CHECK(std::isfinite(t) && t >= 0, std::to_string(t));
        LBFUZZ_CHECK(!file.empty(), "a screenshot names its file");
    }
    return 0;
}
