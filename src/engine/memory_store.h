// In-memory key-value store: the headless runner's store and the fallback
// when saved progress cannot be kept on disk. Nothing here outlives the run.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "platform/store.h"

namespace lb {

class MemoryStore : public KeyValueStore {
public:
    MemoryStore() = default;
    explicit MemoryStore(std::map<std::string, int32_t, std::less<>> values);  // start from these

    bool has(std::string_view key) override;
    int32_t get(std::string_view key, int32_t fallback) override;
    bool set(std::string_view key, int32_t value) override;   // always kept
    void begin_group() override {}
    bool end_group() override { return true; }
    void erase(std::string_view key);

    const std::map<std::string, int32_t, std::less<>>& values() const { return values_; }

private:
    std::map<std::string, int32_t, std::less<>> values_;
};

}  // namespace lb
