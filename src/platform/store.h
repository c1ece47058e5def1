// Persistent key-value store: integers under text keys.
#pragma once
#include <cstdint>
#include <limits>
#include <string_view>

namespace lb {

// The game's saved progress goes through this interface only.
// Reads of an absent key return the given default; has() tells whether a key
// was ever written. Implementations never throw.
//
// A write either lands or changes nothing: set() answers true when the store
// holds the new value (on disk, for a store that saves), false when it could
// not be saved, in which case the old value (or its absence) is still what
// get() and has() answer, and the platform has told the player and the log.
//
// Writes that belong together go in a group; they are saved all at once or not
// at all:
//
//   bool saved = lb::save_together([&] { ...set()...; ...set()...; });
//
// Inside a group set() answers true and the group's end answers for all of
// them. Groups nest; only the outermost end saves.
class KeyValueStore {
public:
    virtual ~KeyValueStore() = default;
    virtual bool has(std::string_view key) = 0;                          // key ever written
    virtual int32_t get(std::string_view key, int32_t fallback) = 0;     // value or fallback
    virtual bool set(std::string_view key, int32_t value) = 0;           // false: not saved, nothing changed
    virtual void begin_group() = 0;
    virtual bool end_group() = 0;   // false: none of the group's writes were kept
};

KeyValueStore& store();   // the running app's store (engine service)

// Runs `writes` as one group on the app's store; true when all of it was saved.
template <class F>
bool save_together(F&& writes) {
    KeyValueStore& s = store();
    s.begin_group();
    writes();
    return s.end_group();
}

// Sums of stored amounts (coins, scores) stop at the ends of the range a
// stored value has, instead of wrapping round.
constexpr int32_t saturate_to_stored(int64_t v) {
    constexpr int64_t lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
    return int32_t(v < lo ? lo : v > hi ? hi : v);
}

}  // namespace lb
