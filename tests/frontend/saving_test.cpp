// Saves that a full disk cuts short at every point in turn: a purchase, and a
// reward with its best score, are in the file whole or not at all, and the
// screen and the balance in memory show what the file holds.
#include <gtest/gtest.h>

#include <memory>

#include "../store/faulty_disk.h"
#include "../store/store_fixture.h"
#include "engine/services.h"
#include "menu_fixture.h"
#include "store/sqlite_store.h"

namespace frontend_test {
namespace {

class SavingOnDisk : public MenuTest {
protected:
    std::unique_ptr<lbtest::TempDir> dir;
    std::unique_ptr<lb::KeyValueStore> disk;

    void SetUp() override {
        MenuTest::SetUp();
        lbtest::FaultyDisk::install();
    }
    void TearDown() override {
        lbtest::FaultyDisk::heal();
        lb::services::set_store(nullptr);
        disk.reset();
        MenuTest::TearDown();
    }
    // A progress file after the first run, with `coins`.
    void fresh(int32_t coins) {
        disk.reset();
        dir = std::make_unique<lbtest::TempDir>();
        auto r = lb::open_progress_store(dir->path, [](std::string_view) {});
        ASSERT_TRUE(r.persistent) << r.problem;
        disk = std::move(r.store);
        lb::services::set_store(disk.get());
        gc().Coins = coins;
        ASSERT_TRUE(gc().save_together([&] {
            gc().Set_Tutoriel_State(true);
            gc().Process_Game_Init();
        }));
    }
    // Lets the disk through `writes` more writes while `act` runs, then one
    // more save with room again, so what the file holds can be read.
    void with_disk_full_after(int writes, const std::function<void()>& act) {
        lbtest::FaultyDisk::fail_after(writes);
        act();
        lbtest::FaultyDisk::heal();
        ASSERT_TRUE(lb::store().set("fr77JFF", 1));
    }
    std::string in_file(std::string_view key) { return lbtest::raw_value(dir->path / "progress.db", key); }
};

TEST_F(SavingOnDisk, APurchaseIsSavedWholeOrNotShown) {
    int whole_at = -1;
    for (int writes = 0; writes < 40 && whole_at < 0; ++writes) {
        SCOPED_TRACE("writes let through: " + std::to_string(writes));
        fresh(250);
        open(2);
        with_disk_full_after(writes, [&] { ASSERT_TRUE(click("Buy_Song_1")); });
        const bool owned = in_file("fzeNNN") == "0";
        if (owned) whole_at = writes;
        EXPECT_EQ(in_file("Ci888"), owned ? "150" : "250") << "the song without its price, or the other way round";
        EXPECT_EQ(lb::find_object("Song_Open_1") != nullptr, owned) << "the screen shows what was saved";
        EXPECT_EQ(text_of("Coins_Text"), in_file("Ci888"));
        EXPECT_EQ(std::to_string(gc().Coins), in_file("Ci888"));
        EXPECT_EQ(lb::store().has("fzeNNN"), owned);
    }
    EXPECT_GT(whole_at, 0) << "the disk never let the purchase through";
}

TEST_F(SavingOnDisk, AWinPaysAndRecordsTogetherOrNeither) {
    int whole_at = -1;
    for (int writes = 0; writes < 40 && whole_at < 0; ++writes) {
        SCOPED_TRACE("writes let through: " + std::to_string(writes));
        fresh(1000);
        gc().is_FreePlay_Mode = true;
        gc().Mod_Index = 0;
        gc().update_game_data(500, 10, 0);
        with_disk_full_after(writes, [&] { open(4); });
        const bool paid = in_file("Ci888") == "1550";
        if (paid) whole_at = writes;
        EXPECT_EQ(in_file("fTgeru88"), paid ? "500" : "0") << "the reward without its best score, or the other way round";
        if (!paid) {
            EXPECT_EQ(in_file("Ci888"), "1000");
        }
        EXPECT_EQ(std::to_string(gc().Coins), in_file("Ci888"));
    }
    EXPECT_GT(whole_at, 0) << "the disk never let the reward through";
}

}  // namespace
}  // namespace frontend_test
