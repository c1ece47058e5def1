// Save-folder files kept in memory: a run that saves nothing, and tests.
#pragma once

#include <map>
#include <string>

#include "platform/save_folder.h"

namespace lb {

class MemorySaveFolder final : public SaveFolder {
public:
    bool write(std::string_view name, std::string_view bytes, std::string& error) override;
    std::optional<std::string> read(std::string_view name, std::string& error) override;
    std::vector<std::string> list(std::string_view folder) override;   // sorted, as the map keeps them
    bool remove(std::string_view name) override;
    std::string where(std::string_view name) const override { return std::string(name); }

private:
    std::map<std::string, std::string> files_;
};

}  // namespace lb
