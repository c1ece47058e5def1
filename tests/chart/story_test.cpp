// Story levels (charts and clips back to back) and the continue snapshot.
#include "chart_scene.h"

namespace {

// Plays levels of several charts to their end and restores games from a loss snapshot, checking
// that player, opponent, music and note clock stay on the same chart. The recording referee only
// notes that both phrases ended, so a test first plays the chart out and then calls
// Process_Story_End itself to move on. Chart 0 is the scene's own; chart n above that is entry n -
// 1 of rest_Of_Story and of StorysClips. The snapshot tests instead go in through
// Backup_Lost_Data, which sets the position and starts the music without start().
class Story : public ChartScene {
protected:
    // Three charts: the scene's first, then two more with their clips.
    SceneSetup level() {
        SceneSetup s;
        s.story = true;
        s.player = {{1, 4.0f, 20, 0}};
        s.opponent = {{4, 4.5f, 20, 0}};
        // With these two charts the player's note counts are 1, 2 and 1, so the level's total is
        // 4.
        s.player_rest = {{{2, 5.0f, 20, 0}, {3, 5.5f, 20, 0}}, {{4, 4.0f, 20, 1}}};
        s.opponent_rest = {{{1, 6.0f, 20, 0}}, {{3, 4.0f, 20, 0}, {2, 4.2f, 20, 0}}};
        // One clip for each chart after the first, in the same order; the first plays to the clip
        // the scene already has.
        s.rest_clips = {"songs/tock/music.wav", "songs/duet/music.wav"};
        return s;
    }
    // Plays the current chart until both phrases are reported (every
    // player arrow missed), as the referee sees it.
    void play_out() {
        // A failed assertion leaves only this helper, and the calling test runs on.
        ASSERT_GT(frames_until([&] { return reports().count("both_ended") == 1; }), 0);
        // Without this the old both_ended would still be counted when the next chart is played
        // out. The clips are kept, so their number grows over the level.
        reports().events.clear();
    }
};

TEST_F(Story, EachChartEndMovesBothSidesToTheNextChartAndClip) {
    const SceneSetup s = level();
    build(s);
    EXPECT_EQ(player->get_Story_Counts(), 4);
    start();
    play_out();

    clock->Set_A_Check(100);   // a check of the old clip must not survive
    clock->Set_Enemy_Check(100);
    // Called on the player only; the checks below show that it takes the opponent along.
    player->Process_Story_End();
    EXPECT_EQ(player->StoryMode_reached_index, 1);
    EXPECT_EQ(player->the_story, player->rest_Of_Story[0]);
    EXPECT_EQ(player->Reached_Note_Index, 0);
    EXPECT_TRUE(player->process_The_Story);
    EXPECT_FALSE(player->arrows_story_ended);
    EXPECT_FALSE(clock->check_time);
    EXPECT_FALSE(clock->enemy_time_check);
    ASSERT_EQ(reports().clips.size(), 1u);
    EXPECT_EQ(reports().clips[0], player->StorysClips[0]);
    EXPECT_EQ(music->clip(), player->StorysClips[0]);
    EXPECT_EQ(opponent->StoryMode_reached_index, 1);
    EXPECT_EQ(opponent->Enemy_story, opponent->rest_Of_Story[0]);
    EXPECT_TRUE(opponent->process_Enemy_story);

    // The second chart is timed against the new clip from its start:
    // its first note (5.0 s) spawns at 1.21 s of the new music.
    ASSERT_GT(frames_until([&] { return player->Reached_Note_Index == 1; }), 0);
    EXPECT_LT(seen_before, 1.21f);
    EXPECT_GE(seen, 1.21f);
    // The upper bound matters: had the time run on from the old clip, already past 4 s, the note
    // would have spawned at once with a much later reading.
    EXPECT_LT(seen, 1.21f + 2 * kFrame);
    ASSERT_EQ(player->Down_Side.size(), 1u);
    play_out();

    player->Process_Story_End();
    EXPECT_EQ(player->StoryMode_reached_index, 2);
    EXPECT_EQ(player->the_story, player->rest_Of_Story[1]);
    EXPECT_EQ(opponent->Enemy_story, opponent->rest_Of_Story[1]);
    ASSERT_EQ(reports().clips.size(), 2u);
    EXPECT_EQ(music->clip(), player->StorysClips[1]);
    play_out();

    player->Process_Story_End();
    // The third chart was the last, so no clip is handed over and the note index does not start
    // again. The list holds nothing else because play_out cleared it.
    EXPECT_EQ(reports().events, std::vector<std::string>{"result"});
    EXPECT_FALSE(player->process_The_Story);
    EXPECT_EQ(reports().clips.size(), 2u);
}

struct EndCase {
    const char* name;
    bool story;
    // Whether the level keeps its further charts and clips.
    bool with_rest;
};

class LastChart : public Story, public ::testing::WithParamInterface<EndCase> {};

TEST_P(LastChart, GoesStraightToTheResult) {
    SceneSetup s = level();
    s.story = GetParam().story;
    // The three lists describe the same charts, so they are emptied together.
    if (!GetParam().with_rest) {
        s.player_rest.clear();
        s.opponent_rest.clear();
        s.rest_clips.clear();
    }
    build(s);
    start();
    play_out();
    player->Process_Story_End();
    EXPECT_EQ(reports().events, std::vector<std::string>{"result"});
    EXPECT_TRUE(reports().clips.empty());
    EXPECT_EQ(player->StoryMode_reached_index, 0);
}

INSTANTIATE_TEST_SUITE_P(Story, LastChart,
                         ::testing::Values(EndCase{"StoryLevelOfOneChart", true, false},
                                           EndCase{"FreePlayIgnoresListedCharts", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- continue snapshot -------------------------------------------------------

class Snapshot : public Story {
protected:
    // A long free-play chart: a note every 0.25 s from 4 s on, both sides.
    static SceneSetup long_song() {
        SceneSetup s;
        for (int i = 0; i < 60; ++i) {
            // Lanes run 1 to 4 for the player and 4 to 1 for the opponent, 0.1 s behind. The
            // player's last note is at 4.0 + 0.25 * 59 = 18.75 s.
            s.player.push_back({1 + i % 4, 4.0f + 0.25f * static_cast<float>(i), 20, 0});
            s.opponent.push_back({4 - i % 4, 4.1f + 0.25f * static_cast<float>(i), 20, 0});
        }
        // A trip of 3.79 s with a note every 0.25 s puts about 16 arrows in flight at once, more
        // than the default pool of six could serve.
        s.taps = 24;
        s.enemy_arrows = 24;
        return s;
    }
    // The song scene loaded afresh, as a continue does.
    void reload(const SceneSetup& s) {
        // These lists hold plain pointers to arrows of the old scene, so they are emptied before
        // that scene goes.
        taps.clear();
        holds.clear();
        enemy.clear();
        // Destroys the old app before the new one is made; assigning alone would construct the
        // second while the first still lived.
        app.reset();
        reports().clear();
        app = std::make_unique<lb::headless::App>(lb::headless::Options{.content_dir = LB_TEST_CONTENT});
        build(s);
    }
    int busy(const std::vector<Arrow_Behaviour*>& pool) {
        int n = 0;
        for (auto* a : pool) n += active(a);
        return n;
    }
};

TEST_F(Snapshot, FreePlayResumesAtTheLostPositionWithTheNextNotes) {
    const SceneSetup s = long_song();
    build(s);
    start();
    ASSERT_GT(frames_until([&] { return now() >= 12.5f; }), 0);
    // Held by value, so it outlives the scene that reload() tears down.
    const Game_Counter::Lost_Data d = player->get_Lost_Data();
    EXPECT_FALSE(d.is_Story_Mode);
    EXPECT_EQ(d.Song_Index, 0);
    EXPECT_FLOAT_EQ(d.Song_Lost_Time, now());
    EXPECT_EQ(d.Reached_Note_Index, player->Reached_Note_Index);
    EXPECT_EQ(d.Enemy_Reached_Note_Index, opponent->Reached_Note_Index);
    EXPECT_GT(d.Reached_Note_Index, 10);
    EXPECT_GT(busy(taps), 0) << "arrows in flight at the loss";

    reload(s);
    player->Backup_Lost_Data(d);
    EXPECT_TRUE(music->is_playing());
    EXPECT_FLOAT_EQ(now(), d.Song_Lost_Time);
    EXPECT_TRUE(player->process_The_Story);
    EXPECT_TRUE(opponent->process_Enemy_story);
    EXPECT_EQ(player->Reached_Note_Index, d.Reached_Note_Index);
    EXPECT_EQ(opponent->Reached_Note_Index, d.Enemy_Reached_Note_Index);

    app->frame();
    // The next note is not due yet. At 12.5 s the player has spawned the 50 notes up to index 49,
    // and index 50 has Delay 16.5 and spawns at 12.71 s.
    EXPECT_EQ(busy(taps), 0) << "arrows that were travelling do not come back";
    ASSERT_GT(frames_until([&] { return player->Reached_Note_Index == d.Reached_Note_Index + 1; }), 0);
    // The index counts the notes already spawned, so it is also the position of the next one.
    const Note& next = s.player[static_cast<size_t>(d.Reached_Note_Index)];
    EXPECT_EQ(busy(taps), 1);
    EXPECT_GE(seen, next.Delay - 3.79f - kFrame);
}

TEST_F(Snapshot, StoryLevelResumesOnTheChartItWasLostIn) {
    const SceneSetup s = level();
    build(s);
    Game_Counter::Lost_Data d;
    d.is_Story_Mode = true;
    d.Song_Index = 2;   // lost during the third chart
    d.Song_Lost_Time = 1.5f;
    d.Reached_Note_Index = 0;
    // The third chart has two opponent notes, so one is still to come and no phrase may be
    // reported during the restore.
    d.Enemy_Reached_Note_Index = 1;
    player->Backup_Lost_Data(d);
    EXPECT_EQ(player->the_story, player->rest_Of_Story[1]);
    EXPECT_EQ(music->clip(), player->StorysClips[1]);
    EXPECT_FLOAT_EQ(now(), 1.5f);
    EXPECT_TRUE(music->is_playing());
    EXPECT_EQ(opponent->Enemy_story, opponent->rest_Of_Story[1]);
    EXPECT_EQ(opponent->StoryMode_reached_index, 2);
    EXPECT_TRUE(reports().events.empty()) << "the opponent still has a note to sing";

    // The notes left were due at 0.21 s and 0.41 s, both before the resume position of 1.5 s, and
    // must still be played for the phrases to end.
    play_out();
    player->Process_Story_End();
    EXPECT_EQ(reports().events, std::vector<std::string>{"result"}) << "that was the last chart";
}

TEST_F(Snapshot, StoryLevelLostInItsFirstChartKeepsTheSceneClip) {
    build(level());
    const lb::AudioClip first = music->clip();
    player->Backup_Lost_Data({.is_Story_Mode = true, .Song_Index = 0, .Song_Lost_Time = 2.0f,
                              .Reached_Note_Index = 0, .Enemy_Reached_Note_Index = 0});
    EXPECT_EQ(music->clip(), first);
    // One note tells the scene's chart from the second chart, which has two.
    EXPECT_EQ(player->the_story->notes.size(), 1u);
    play_out();
    player->Process_Story_End();
    EXPECT_EQ(player->the_story, player->rest_Of_Story[0]) << "moves on as usual";
}

TEST_F(Snapshot, OpponentThatHadFinishedReportsItsPhraseAtOnce) {
    const SceneSetup s = long_song();
    build(s);
    // All 60 opponent notes are spent, so no arrow will arrive to trigger the report and the
    // restore has to make it. The player has one note left, index 59.
    player->Backup_Lost_Data({.is_Story_Mode = false, .Song_Index = 0, .Song_Lost_Time = 19.0f,
                              .Reached_Note_Index = 59, .Enemy_Reached_Note_Index = 60});
    EXPECT_EQ(reports().events, std::vector<std::string>{"phrase_end opponent"});
    EXPECT_TRUE(referee->opponent_ended);
    // The song ends as soon as the player's last note is done.
    ASSERT_GT(frames_until([&] { return reports().count("both_ended") == 1; }), 0);
}

TEST_F(Snapshot, SnapshotNamingAChartTheSceneDoesNotHaveIsReported) {
    build(level());
    // The level has charts 0 to 2, so index 7 names none of them.
    player->Backup_Lost_Data({.is_Story_Mode = true, .Song_Index = 7, .Song_Lost_Time = 1.0f,
                              .Reached_Note_Index = 0, .Enemy_Reached_Note_Index = 0});
    ASSERT_EQ(app->error_log().size(), 1u);
    // Looks only for the part that names the chart, which leaves the rest of the message free to
    // change.
    EXPECT_NE(app->error_log()[0].find("story chart 7"), std::string::npos);
    EXPECT_EQ(player->the_story->notes.size(), 1u) << "stays on the first chart";
    app->frames(10);   // and plays on without reading past the level
}

}  // namespace
