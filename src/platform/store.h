// Persistent key-value store: integers under text keys.
#pragma once
#include <cstdint>
#include <string_view>

namespace lb {

// The game's saved progress goes through this interface only.
// Reads of an absent key return the given default; has() tells whether a key
// was ever written. Implementations never throw: a failed write is reported
// through the error log and the value is still kept in memory for this run.
class KeyValueStore {
public:
    virtual ~KeyValueStore() = default;
    virtual bool has(std::string_view key) = 0;                          // key ever written
    virtual int32_t get(std::string_view key, int32_t fallback) = 0;     // value or fallback
    virtual void set(std::string_view key, int32_t value) = 0;           // write (durable where the backend allows)
};

KeyValueStore& store();   // the running app's store (engine service)

}  // namespace lb
