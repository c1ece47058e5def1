// The save folder service: the platform's, or files kept in memory.
#include <algorithm>
#include <map>

#include "engine/memory_folder.h"
#include "engine/services.h"
#include "platform/save_folder.h"

namespace lb {

namespace {

// Not owned; while null, save_folder() falls back to the folder in memory.
SaveFolder* g_folder = nullptr;

}  // namespace

bool MemorySaveFolder::write(std::string_view name, std::string_view bytes, std::string&) {
    files_[std::string(name)] = std::string(bytes);
    return true;
}

// `error` is written only when the name is missing.
std::optional<std::string> MemorySaveFolder::read(std::string_view name, std::string& error) {
    const auto it = files_.find(std::string(name));
    if (it == files_.end()) {
        error = std::string(name) + ": no such file";
        return std::nullopt;
    }
    return it->second;
}

// Returns full names of direct children only: for "a", "a/x" is listed but "a/b/x" is not.
std::vector<std::string> MemorySaveFolder::list(std::string_view folder) {
    std::vector<std::string> out;
    const std::string prefix = std::string(folder) + "/";
    for (const auto& [name, bytes] : files_)
        if (name.starts_with(prefix) && name.find('/', prefix.size()) == std::string::npos) out.push_back(name);
    return out;
}

bool MemorySaveFolder::remove(std::string_view name) { return files_.erase(std::string(name)) > 0; }

// The fallback is created on first use and lives until exit, so its files are still there if a
// platform folder is set and later taken out.
SaveFolder& save_folder() {
    static MemorySaveFolder memory;
    return g_folder ? *g_folder : memory;
}

namespace services {
void set_save_folder(SaveFolder* folder) { g_folder = folder; }
}  // namespace services

}  // namespace lb
