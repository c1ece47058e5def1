/*
 * Keeps integers under string keys in a map whose transparent comparator looks up a string_view
 * directly, so the methods build a std::string only when set adds a new key.
 */
#include "engine/memory_store.h"

#include <utility>

namespace lb {

MemoryStore::MemoryStore(std::map<std::string, int32_t, std::less<>> values) : values_(std::move(values)) {}

bool MemoryStore::has(std::string_view key) { return values_.find(key) != values_.end(); }

int32_t MemoryStore::get(std::string_view key, int32_t fallback) {
    auto it = values_.find(key);
    return it == values_.end() ? fallback : it->second;
}

bool MemoryStore::set(std::string_view key, int32_t value) {
    auto it = values_.find(key);
    if (it == values_.end()) values_.emplace(std::string(key), value);
    else it->second = value;
    return true;
}

// Erasing an absent key changes nothing.
void MemoryStore::erase(std::string_view key) {
    if (auto it = values_.find(key); it != values_.end()) values_.erase(it);
}

}  // namespace lb
