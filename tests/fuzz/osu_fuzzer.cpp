// A .osu file's bytes through its reader and the versus conversion.
#include "chart_file_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    lbfuzz::check_chart_file(data, size, "songs/x/chart.osu");
    return 0;
}
