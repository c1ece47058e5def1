// Saves that outlive a closed tab. IndexedDB gets the save folder only when
// the file system is synced, which takes a few hundred ms on a slow phone;
// a tab closed sooner would lose the last purchase. So every committed write
// also goes at once, synchronously, into a small journal the page keeps in
// localStorage. A finished sync lets the journal forget what it covered; the
// next start puts back whatever the journal still holds.
//
//   JournaledStore s(std::move(sqlite), keep_text, start_sync);
//   s.replay(text_left_by_last_run, error);   // once, before the game reads
//   ...
//   s.synced(covers);                          // when the page's sync is done
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/store.h"

namespace lb::web {

class JournaledStore final : public KeyValueStore {
public:
    using Keep = std::function<void(const std::string& text)>;   // synchronous; "" when nothing is pending
    using Sync = std::function<void(uint64_t covers)>;           // start a sync of every commit up to `covers`

    JournaledStore(std::unique_ptr<KeyValueStore> inner, Keep keep, Sync sync);

    bool has(std::string_view key) override { return inner_->has(key); }
    int32_t get(std::string_view key, int32_t fallback) override { return inner_->get(key, fallback); }
    bool set(std::string_view key, int32_t value) override;
    void begin_group() override;
    bool end_group() override;

    // The sync started for `covers` reached IndexedDB.
    void synced(uint64_t covers);
    // Puts back the writes a journal text holds, as one group. False (and
    // `error`) when the text is damaged; the store is then left as it was.
    bool replay(std::string_view text, std::string& error);

    // The journal's text for these values, and back.
    static std::string format(const std::map<std::string, int32_t, std::less<>>& values);
    static bool parse(std::string_view text, std::map<std::string, int32_t, std::less<>>& values, std::string& error);

private:
    void committed(std::vector<std::pair<std::string, int32_t>> writes);
    void keep();

    std::unique_ptr<KeyValueStore> inner_;
    Keep keep_;
    Sync sync_;
    struct Pending {
        int32_t value;
        uint64_t commit;
    };
    std::map<std::string, Pending, std::less<>> pending_;   // committed, not yet known to be in IndexedDB
    std::vector<std::pair<std::string, int32_t>> group_;    // the open group's writes
    int depth_ = 0;
    uint64_t commits_ = 0;
};

// A second tab of the game: it shows the progress and saves nothing, and
// says so whenever something would have been saved (a purchase, a reward),
// which then does not happen. What the writing tab committed but IndexedDB
// may not have yet (its journal) is shown over what IndexedDB holds.
class ReadOnlyStore final : public KeyValueStore {
public:
    using Values = std::map<std::string, int32_t, std::less<>>;
    ReadOnlyStore(std::unique_ptr<KeyValueStore> inner, std::function<void()> refused, Values journal = {});
    bool has(std::string_view key) override { return journal_.contains(key) || inner_->has(key); }
    int32_t get(std::string_view key, int32_t fallback) override;
    bool set(std::string_view key, int32_t value) override;
    void begin_group() override { ++depth_; }
    bool end_group() override;

private:
    std::unique_ptr<KeyValueStore> inner_;
    std::function<void()> refused_;
    Values journal_;
    int depth_ = 0;
    bool group_refused_ = false;
};

}  // namespace lb::web
