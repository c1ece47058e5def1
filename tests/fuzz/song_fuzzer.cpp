// One song's song.json is the input; the rest of the content is sound.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "catalog_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto& content = lbfuzz::content_folder();
    lbfuzz::write_bytes(content / "songs" / "tock" / "song.json",
                        std::string_view(reinterpret_cast<const char*>(data), size));
    lbfuzz::load_and_check(content);
    return 0;
}
