// A content folder for the catalog fuzzers: the test content (three songs,
// two levels) copied to scratch, each song with a short click as its music.
// A fuzzer overwrites one of its files with the input and loads the whole
// catalog.
#pragma once

#include <sndfile.h>

#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "engine/content_files.h"
#include "scenes/catalog.h"

namespace lbfuzz {

inline const fs::path& content_folder() {
    static const fs::path dir = [] {
        const fs::path to = scratch() / "content";
        fs::copy(LB_FUZZ_TEST_CONTENT, to, fs::copy_options::recursive);
        // Ten seconds of silence is enough: only the length is read.
        for (const char* song : {"tick", "tock", "duet"}) {
            const fs::path wav = to / "songs" / song / "music.wav";
            SF_INFO info{};
            info.samplerate = 8000;
            info.channels = 1;
            info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
            SNDFILE* f = sf_open(wav.c_str(), SFM_WRITE, &info);
            if (!f) broken(__FILE__, __LINE__, "music.wav", sf_strerror(nullptr));
            std::vector<short> samples(80000);
            sf_write_short(f, samples.data(), sf_count_t(samples.size()));
            sf_close(f);
        }
        return to;
    }();
    return dir;
}

// Loads the catalog and checks what every caller relies on: each error line
// names a file of the folder; a playable song has both charts, finite
// numbers and its music in its folder; a song that cannot be played keeps
// its place with no charts; a playable level's tracks are playable songs of
// the catalog, and every level's indices are songs of the catalog.
inline void load_and_check(const fs::path& content) {
    // Every line names a content file: levels.json or one under songs/.
    auto cat = lb::load_catalog(lb::content_folder_reader(content), [&](std::string_view line) {
        LBFUZZ_CHECK(starts_with(line, "levels.json: ") || starts_with(line, "songs/"), line);
    });
    for (const auto& s : cat.songs) {
        if (!s.available()) {
            LBFUZZ_CHECK(!s.player && !s.opponent, s.id);
            continue;
        }
        LBFUZZ_CHECK(std::isfinite(s.level_speed) && std::isfinite(s.bpm) && s.price >= 0, s.id);
        LBFUZZ_CHECK(starts_with(s.music, "songs/" + s.id + "/"), s.music);
        LBFUZZ_CHECK(fs::is_regular_file(content / s.music), s.music);
    }
    for (const auto& l : cat.levels) {
        for (int i : l.songs) LBFUZZ_CHECK(i >= 0 && size_t(i) < cat.songs.size(), l.name);
        if (!l.available) continue;
        LBFUZZ_CHECK(!l.songs.empty(), l.name);
        for (int i : l.songs) LBFUZZ_CHECK(cat.songs[size_t(i)].available(), l.name);
    }
}

}  // namespace lbfuzz
