/*
 * Puts two wrappers around a key-value store for play in a browser tab. JournaledStore passes each
 * write to the inner store, numbers each successful commit and keeps its values in a journal until
 * synced() reports that number as covered. A journal left over from an earlier run goes back in
 * through replay(). ReadOnlyStore refuses writes and reads the journal's values ahead of the inner
 * store's.
 */
#include "web/web_saves.h"

#include <limits>

#include <nlohmann/json.hpp>

namespace lb::web {

JournaledStore::JournaledStore(std::unique_ptr<KeyValueStore> inner, Keep keep, Sync sync)
    : inner_(std::move(inner)), keep_(std::move(keep)), sync_(std::move(sync)) {}

bool JournaledStore::set(std::string_view key, int32_t value) {
    if (!inner_->set(key, value)) return false;
    if (depth_ > 0) group_.emplace_back(std::string(key), value);
    else committed({{std::string(key), value}});
    return true;
}

void JournaledStore::begin_group() {
    ++depth_;
    inner_->begin_group();
}

// Only the outermost end hands the collected writes to the journal, as one commit. If the inner
// store could not save the group, they are dropped, so the journal never holds values the store
// rejected.
bool JournaledStore::end_group() {
    const bool saved = inner_->end_group();
    if (depth_ == 0) return saved;
    if (--depth_ > 0) return saved;
    std::vector<std::pair<std::string, int32_t>> writes = std::move(group_);
    group_.clear();
    if (saved && !writes.empty()) committed(std::move(writes));
    return saved;
}

// A later write to the same key replaces both its value and its commit number. With coins=5 in
// commit 1 and coins=7 in commit 2, synced(1) leaves coins in the journal, and synced(2) removes
// it.
void JournaledStore::committed(std::vector<std::pair<std::string, int32_t>> writes) {
    ++commits_;
    for (auto& [key, value] : writes) pending_.insert_or_assign(std::move(key), Pending{value, commits_});
    keep();   // before anything else can happen to the tab
    sync_(commits_);
}

void JournaledStore::synced(uint64_t covers) {
    bool forgot = false;
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (it->second.commit <= covers) {
            it = pending_.erase(it);
            forgot = true;
        } else {
            ++it;
        }
    }
    if (forgot) keep();
}

// The journal is rewritten whole from what is still pending; with nothing pending it becomes the
// empty string, not "{}".
void JournaledStore::keep() {
    std::map<std::string, int32_t, std::less<>> values;
    for (const auto& [key, p] : pending_) values.emplace(key, p.value);
    keep_(values.empty() ? std::string() : format(values));
}

// The values go through this store's own set() in one group, so they form a single commit and stay
// journaled until a sync covers them. Empty text or an empty object succeeds without writing.
bool JournaledStore::replay(std::string_view text, std::string& error) {
    std::map<std::string, int32_t, std::less<>> values;
    if (!parse(text, values, error)) return false;
    if (values.empty()) return true;
    begin_group();
    for (const auto& [key, value] : values) set(key, value);
    if (end_group()) return true;
    error = "the saved progress could not be written";
    return false;
}

std::string JournaledStore::format(const std::map<std::string, int32_t, std::less<>>& values) {
    nlohmann::json j = nlohmann::json::object();
    for (const auto& [key, value] : values) j[key] = value;
    return j.dump();
}

bool JournaledStore::parse(std::string_view text, std::map<std::string, int32_t, std::less<>>& values,
                           std::string& error) {
    values.clear();
    if (text.empty()) return true;
    // The last argument turns exceptions off: malformed text yields a discarded value, tested
    // next.
    const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        error = "not a JSON object";
        return false;
    }
    for (const auto& [key, value] : j.items()) {
        // Unsigned numbers are compared as uint64_t first, since 18446744073709551615 read as
        // int64_t would turn into -1 and pass. 2147483647 fits, 2147483648 does not, and a
        // fraction such as 3.0 is refused. One bad value empties the whole result.
        const bool fits = value.is_number_unsigned()
                              ? value.get<uint64_t>() <= uint64_t(std::numeric_limits<int32_t>::max())
                              : value.is_number_integer() && value.get<int64_t>() >= std::numeric_limits<int32_t>::min() &&
                                    value.get<int64_t>() <= std::numeric_limits<int32_t>::max();
        if (!fits) {
            error = "the value of \"" + key + "\" is not a stored integer";
            values.clear();
            return false;
        }
        values.emplace(key, int32_t(value.get<int64_t>()));
    }
    return true;
}

ReadOnlyStore::ReadOnlyStore(std::unique_ptr<KeyValueStore> inner, std::function<void()> refused, Values journal)
    : inner_(std::move(inner)), refused_(std::move(refused)), journal_(std::move(journal)) {}

int32_t ReadOnlyStore::get(std::string_view key, int32_t fallback) {
    const auto it = journal_.find(key);
    return it != journal_.end() ? it->second : inner_->get(key, fallback);
}

bool ReadOnlyStore::set(std::string_view, int32_t) {
    if (depth_ > 0) {
        group_refused_ = true;
        return true;   // the group's end answers for it
    }
    if (refused_) refused_();
    return false;
}

// An inner end reports the refusal but leaves the flag set for the outer group. The outermost end
// clears it and calls refused_ once, however many writes the group tried.
bool ReadOnlyStore::end_group() {
    if (depth_ == 0 || --depth_ > 0) return !group_refused_;
    const bool refused = group_refused_;
    group_refused_ = false;
    if (refused && refused_) refused_();
    return !refused;
}

}  // namespace lb::web
