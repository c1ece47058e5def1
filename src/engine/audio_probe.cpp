/*
 * Answers from a file's two ends where they settle the matter, and goes on to audio_file_info only
 * where they do not.
 */
#include "engine/audio_probe.h"

#include "engine/content_files.h"

namespace lb {

bool probe_audio_file(const std::filesystem::path& root, std::string_view path, AudioInfo& info, std::string& error) {
    const ContentEnds ends = read_content_ends(root, path, ContentKind::Audio, audio_ends_bytes);
    if (!ends) {
        // The reader's errors start with the path, the decoder's leave it out; cutting "PATH: "
        // makes both read alike.
        const std::string prefix = std::string(path) + ": ";
        error = ends.error.starts_with(prefix) ? ends.error.substr(prefix.size()) : ends.error;
        return false;
    }
    switch (audio_info_from_ends(ends.head, ends.tail, ends.size, info, error)) {
        case EndsInfo::Known: return true;
        case EndsInfo::Refused: return false;
        case EndsInfo::NeedWhole: break;
    }
    return audio_file_info(root, path, info, error);
}

}  // namespace lb
