// The browser's saves: the journal that keeps a commit until IndexedDB has
// it, and the second tab's store that refuses every write.
#include "web/web_saves.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/memory_store.h"

namespace lb::web {
namespace {

using Values = std::map<std::string, int32_t, std::less<>>;

// A store standing for the save folder; its group ends can be made to fail
// (a full disk) and then keep nothing of the group.
class Disk final : public KeyValueStore {
public:
    explicit Disk(Values v = {}) : values(std::move(v)) {}
    bool has(std::string_view key) override { return values.find(key) != values.end(); }
    int32_t get(std::string_view key, int32_t fallback) override {
        auto it = values.find(key);
        return it == values.end() ? fallback : it->second;
    }
    bool set(std::string_view key, int32_t value) override {
        if (depth > 0) {
            open.insert_or_assign(std::string(key), value);
            return true;
        }
        if (fail) return false;
        values.insert_or_assign(std::string(key), value);
        return true;
    }
    void begin_group() override { ++depth; }
    bool end_group() override {
        if (--depth > 0) return true;
        Values writes = std::move(open);
        open.clear();
        if (fail) return false;
        for (auto& [k, v] : writes) values.insert_or_assign(k, v);
        return true;
    }
    Values values, open;
    int depth = 0;
    bool fail = false;
};

struct Tab {
    explicit Tab(Values on_disk = {}) {
        auto d = std::make_unique<Disk>(std::move(on_disk));
        disk = d.get();
        store = std::make_unique<JournaledStore>(
            std::move(d), [this](const std::string& t) { journal = t; ++kept; },
            [this](uint64_t covers) { syncs.push_back(covers); });
    }
    Values journaled() const {
        Values v;
        std::string error;
        EXPECT_TRUE(JournaledStore::parse(journal, v, error)) << error;
        return v;
    }
    Disk* disk = nullptr;
    std::unique_ptr<JournaledStore> store;
    std::string journal;
    int kept = 0;
    std::vector<uint64_t> syncs;
};

TEST(WebSaves, EachCommitIsJournaledAtOnceAndForgottenWhenItsSyncIsDone) {
    Tab tab;
    ASSERT_TRUE(tab.store->set("lb.coins", 100));
    EXPECT_EQ(tab.journaled(), (Values{{"lb.coins", 100}}));
    ASSERT_EQ(tab.syncs, (std::vector<uint64_t>{1}));

    // A purchase: nothing is journaled until its group ends, then all of it.
    tab.store->begin_group();
    tab.store->set("lb.song.2", 0);
    tab.store->set("lb.coins", 40);
    EXPECT_EQ(tab.journaled(), (Values{{"lb.coins", 100}}));
    ASSERT_TRUE(tab.store->end_group());
    EXPECT_EQ(tab.journaled(), (Values{{"lb.coins", 40}, {"lb.song.2", 0}}));
    ASSERT_EQ(tab.syncs, (std::vector<uint64_t>{1, 2}));

    // The first sync started before the purchase: the purchase stays, the
    // coins at their newest value.
    tab.store->synced(1);
    EXPECT_EQ(tab.journaled(), (Values{{"lb.coins", 40}, {"lb.song.2", 0}}));
    tab.store->synced(2);
    EXPECT_EQ(tab.journal, "");
}

TEST(WebSaves, OnlyWhatTheSaveFolderKeptIsJournaled) {
    Tab tab;
    tab.disk->fail = true;
    EXPECT_FALSE(tab.store->set("lb.coins", 5));
    tab.store->begin_group();
    tab.store->set("lb.coins", 5);
    tab.store->begin_group();   // groups nest; only the outer end commits
    tab.store->set("lb.song.1", 0);
    EXPECT_TRUE(tab.store->end_group());
    EXPECT_FALSE(tab.store->end_group());
    EXPECT_EQ(tab.kept, 0);
    EXPECT_TRUE(tab.syncs.empty());

    tab.disk->fail = false;
    tab.store->begin_group();
    tab.store->set("lb.coins", 7);
    EXPECT_TRUE(tab.store->end_group());
    EXPECT_EQ(tab.journaled(), (Values{{"lb.coins", 7}}));   // nothing of the failed group
}

TEST(WebSaves, ATabClosedBeforeItsSyncKeepsThePurchaseOnTheNextStart) {
    Tab first(Values{{"lb.coins", 100}});
    first.store->begin_group();
    first.store->set("lb.song.3", 0);
    first.store->set("lb.coins", 0);
    ASSERT_TRUE(first.store->end_group());
    const std::string left = first.journal;   // the tab closes; IndexedDB never saw the purchase

    Tab next(Values{{"lb.coins", 100}, {"lb.best.1", 900}});
    std::string error;
    ASSERT_TRUE(next.store->replay(left, error)) << error;
    EXPECT_EQ(next.disk->values, (Values{{"lb.best.1", 900}, {"lb.coins", 0}, {"lb.song.3", 0}}));
    EXPECT_EQ(next.journaled(), (Values{{"lb.coins", 0}, {"lb.song.3", 0}}));   // until this run's sync is done
    EXPECT_EQ(next.syncs.size(), 1u);

    Tab quiet;
    ASSERT_TRUE(quiet.store->replay("", error));
    EXPECT_TRUE(quiet.syncs.empty());
}

TEST(WebSaves, ADamagedJournalChangesNothing) {
    const char* damaged[] = {"coins=5", "[1,2]", "{\"lb.coins\":\"5\"}", "{\"lb.coins\":1.5}",
                             "{\"lb.coins\":4294967296}", "{\"lb.coins\":-2147483649}", "{\"a\":1,\"lb.coins\":null}",
                             "{\"lb.coins\":5"};
    for (const char* text : damaged) {
        Tab tab(Values{{"lb.coins", 100}});
        std::string error;
        EXPECT_FALSE(tab.store->replay(text, error)) << text;
        EXPECT_FALSE(error.empty()) << text;
        EXPECT_EQ(tab.disk->values, (Values{{"lb.coins", 100}})) << text;
        EXPECT_EQ(tab.kept, 0) << text;
    }
    Values v;
    std::string error;
    ASSERT_TRUE(JournaledStore::parse("{\"lb.coins\":-2147483648,\"k\":2147483647}", v, error)) << error;
    EXPECT_EQ(v, (Values{{"k", 2147483647}, {"lb.coins", -2147483647 - 1}}));
}

TEST(WebSaves, TheSecondTabRefusesEveryWriteAndSaysSo) {
    int told = 0;
    ReadOnlyStore s(std::make_unique<MemoryStore>(std::map<std::string, int32_t, std::less<>>{{"lb.coins", 100}}),
                    [&] { ++told; });
    EXPECT_FALSE(s.set("lb.coins", 0));
    EXPECT_EQ(told, 1);
    s.begin_group();
    EXPECT_TRUE(s.set("lb.song.2", 0));   // inside a group the end answers
    EXPECT_TRUE(s.set("lb.coins", 0));
    EXPECT_EQ(told, 1);
    EXPECT_FALSE(s.end_group());
    EXPECT_EQ(told, 2);
    EXPECT_EQ(s.get("lb.coins", -1), 100);
    EXPECT_FALSE(s.has("lb.song.2"));
    s.begin_group();   // a group with nothing to write is no refusal
    EXPECT_TRUE(s.end_group());
    EXPECT_EQ(told, 2);
}

// The writing tab's last purchase may be only in its journal; the second
// tab shows it (and still writes nothing).
TEST(WebSaves, TheSecondTabShowsTheWritingTabsJournal) {
    ReadOnlyStore::Values journal;
    std::string error;
    ASSERT_TRUE(JournaledStore::parse("{\"lb.coins\":1970,\"lb.song.2\":1}", journal, error)) << error;
    auto disk = std::make_unique<Disk>(Values{{"lb.coins", 100}, {"lb.best.1", 500}});
    Disk* seen = disk.get();
    ReadOnlyStore s(std::move(disk), [] {}, journal);
    EXPECT_EQ(s.get("lb.coins", -1), 1970);
    EXPECT_TRUE(s.has("lb.song.2"));
    EXPECT_EQ(s.get("lb.best.1", -1), 500);
    EXPECT_FALSE(s.set("lb.coins", 0));
    EXPECT_EQ(s.get("lb.coins", -1), 1970);
    EXPECT_EQ(seen->values, (Values{{"lb.coins", 100}, {"lb.best.1", 500}}));
}

}  // namespace
}  // namespace lb::web
