// A song cut to a practice section at a rate: which notes stay, where they
// land in the stretched music, and where the music starts.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "chart/note_flight.h"
#include "scenes/practice_scenes.h"

namespace {

std::shared_ptr<Music_Story> notes(std::vector<float> times, float speed = 20) {
    auto c = std::make_shared<Music_Story>();
    for (float t : times) c->notes.push_back({1, t, speed, 0});
    return c;
}

// 120 beats a minute: a bar of four beats is 2 s.
lb::SongContent song() {
    lb::SongContent s;
    s.name = "Song_x";
    s.title = "Song X";
    s.bpm = 120;
    s.level_speed = 80;
    s.tracks.push_back({notes({5, 6.5f, 8, 10.5f, 14}), notes({3, 4, 9, 12}), "songs/x/music.ogg"});
    return s;
}

TEST(PracticeSection, KeepsTheSectionsNotesAtTheRate) {
    const struct {
        const char* name;
        Replay::Practice options;
        std::vector<float> player, opponent;   // arrival times in the stretched music
        const char* music;
        bool starts_at_zero;
    } cases[] = {
        {"the whole song at 100 %", {100, 0, 0, false}, {5, 6.5f, 8, 10.5f, 14}, {3, 4, 9, 12}, "songs/x/music.ogg", true},
        {"the whole song at 50 %", {50, 0, 0, false}, {10, 13, 16, 21, 28}, {6, 8, 18, 24}, "songs/x/music.ogg@50", true},
        {"bars 4 and 5 at 125 %", {125, 3, 2, true}, {5.2f, 6.4f}, {7.2f}, "songs/x/music.ogg@125", false},
        {"from bar 7 to the end", {100, 6, 0, false}, {14}, {12}, "songs/x/music.ogg", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        lb::SongContent plan;
        float start_at = -1;
        std::string why;
        ASSERT_TRUE(lb::practice_content(song(), c.options, plan, start_at, why)) << why;
        const float rate = float(c.options.rate_percent) / 100;
        ASSERT_EQ(plan.tracks.size(), 1u);
        const auto& t = plan.tracks.front();
        ASSERT_EQ(t.player->notes.size(), c.player.size());
        for (size_t i = 0; i < c.player.size(); ++i) {
            EXPECT_NEAR(t.player->notes[i].Delay, c.player[i], 1e-4);
            EXPECT_NEAR(t.player->notes[i].Speed, 20 * rate, 1e-4);
        }
        ASSERT_EQ(t.opponent->notes.size(), c.opponent.size());
        for (size_t i = 0; i < c.opponent.size(); ++i) EXPECT_NEAR(t.opponent->notes[i].Delay, c.opponent[i], 1e-4);
        EXPECT_EQ(t.music, c.music);
        EXPECT_NEAR(plan.level_speed, 80 * rate, 1e-4);
        EXPECT_NEAR(plan.bpm, 120 * rate, 1e-4);
        if (c.starts_at_zero) {
            EXPECT_EQ(start_at, 0.0f);
            continue;
        }
        // The music starts in time for the section's first arrow to come in.
        float first = 1e9f;
        for (const auto* side : {t.player.get(), t.opponent.get()})
            for (const auto& n : side->notes)
                first = std::min(first, lb::flight::spawn_time(n.Delay, lb::flight::arrow_speed(plan.level_speed, n.Speed, 0),
                                                               lb::flight::kDistance));
        EXPECT_GT(start_at, 0.0f);
        EXPECT_LT(start_at, first);
        EXPECT_GT(start_at, first - 1.0f);
    }
    EXPECT_EQ(lb::last_start_bar(song()), 7);   // the note at 14 s is on bar 8
}

TEST(PracticeSection, ASectionWithoutNotesOfThePlayerIsRefused) {
    lb::SongContent plan;
    float start_at = 0;
    std::string why;
    EXPECT_FALSE(lb::practice_content(song(), {100, 6, 1, false}, plan, start_at, why));   // 12 s to 14 s
    EXPECT_NE(why.find("bar 7"), std::string::npos) << why;
}

}  // namespace
