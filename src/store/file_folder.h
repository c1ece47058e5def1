// The save folder on a file system: files under the data folder, written
// atomically (a file of this process's own, synced, renamed over the old
// one, the folder synced), read only as regular files inside it, and a hook
// after each change (the browser writes its saved folder through).
#pragma once

#include <filesystem>
#include <functional>

#include "platform/save_folder.h"

namespace lb {

class FileSaveFolder final : public SaveFolder {
public:
    static constexpr size_t kMaxRead = 16u << 20;   // no file of ours is near this

    explicit FileSaveFolder(std::filesystem::path root, std::function<void()> written = nullptr)
        : root_(std::move(root)), written_(std::move(written)) {}

    bool write(std::string_view name, std::string_view bytes, std::string& error) override;
    std::optional<std::string> read(std::string_view name, std::string& error) override;
    std::vector<std::string> list(std::string_view folder) override;
    bool remove(std::string_view name) override;
    std::string where(std::string_view name) const override { return (root_ / name).string(); }

private:
    // The path of `name` when it and its folder stay inside the root
    // (no "..", no folder that is a link); empty otherwise.
    std::filesystem::path inside(std::string_view name) const;
    std::filesystem::path root_;
    std::function<void()> written_;
};

}  // namespace lb
