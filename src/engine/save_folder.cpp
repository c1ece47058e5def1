// The save folder service: the platform's, or files kept in memory.
#include <algorithm>
#include <map>

#include "engine/services.h"
#include "platform/save_folder.h"

namespace lb {

namespace {

class MemoryFolder final : public SaveFolder {
public:
    bool write(std::string_view name, std::string_view bytes, std::string&) override {
        files_[std::string(name)] = std::string(bytes);
        return true;
    }
    std::optional<std::string> read(std::string_view name, std::string& error) override {
        const auto it = files_.find(std::string(name));
        if (it == files_.end()) {
            error = std::string(name) + ": no such file";
            return std::nullopt;
        }
        return it->second;
    }
    std::vector<std::string> list(std::string_view folder) override {
        std::vector<std::string> out;
        const std::string prefix = std::string(folder) + "/";
        for (const auto& [name, bytes] : files_)
            if (name.starts_with(prefix) && name.find('/', prefix.size()) == std::string::npos) out.push_back(name);
        return out;
    }
    bool remove(std::string_view name) override { return files_.erase(std::string(name)) > 0; }
    std::string where(std::string_view name) const override { return std::string(name); }

private:
    std::map<std::string, std::string> files_;
};

SaveFolder* g_folder = nullptr;

}  // namespace

SaveFolder& save_folder() {
    static MemoryFolder memory;
    return g_folder ? *g_folder : memory;
}

namespace services {
void set_save_folder(SaveFolder* folder) { g_folder = folder; }
}  // namespace services

}  // namespace lb
