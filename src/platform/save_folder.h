// The game's own files beside the saved progress (replays), by name
// relative to the data folder ("replays/replay-000001.lbr"). Platforms with
// files keep them there (the browser in its saved folder, written through
// like the progress); a run that saves nothing keeps them in memory.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lb {

class SaveFolder {
public:
    virtual ~SaveFolder() = default;
    // Atomic: afterwards the file holds either its old bytes or all of the
    // new ones, whatever happens meanwhile. False, with `error` a line
    // naming the file, when it could not be written (nothing changed).
    virtual bool write(std::string_view name, std::string_view bytes, std::string& error) = 0;
    // The file's bytes; nullopt with `error` naming it when it cannot be read.
    virtual std::optional<std::string> read(std::string_view name, std::string& error) = 0;
    // The regular files in a folder, by name relative to the data folder, sorted.
    virtual std::vector<std::string> list(std::string_view folder) = 0;
    virtual bool remove(std::string_view name) = 0;
    // How the file is named to the player and in the log (its full path).
    virtual std::string where(std::string_view name) const = 0;
};

SaveFolder& save_folder();   // the running app's (engine service)

}  // namespace lb
