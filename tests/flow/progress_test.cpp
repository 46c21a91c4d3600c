// Saved progress: unlocking, the final mark and the completed ticks.
#include "flow/GamePlayScript.h"
#include "flow/player_settings.h"
#include "flow/saved_progress.h"
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <filesystem>
#include <string>

#include "game_fixture.h"

using namespace engine;

namespace {

struct WinCase {
    int unlocked, level;
    bool failed_first;
    int win_calls;
    int want_unlocked, want_final;
    const char* want_popup;
};

}  // namespace

TEST(SavedProgress, WinsUnlockOnlyTheNextLevelAndOnlyOnce) {
    const WinCase cases[] = {
        {3, 3, false, 1, 4, 0, "WinPopup"},
        {4, 2, false, 1, 4, 0, "WinPopup"},       // an earlier level changes nothing
        {3, 3, false, 2, 4, 0, "WinPopup"},       // a second win call unlocks nothing more
        {9, 9, false, 1, 10, 0, "WinPopup"},
        {10, 10, false, 1, 10, 1, "FinalWinPopup"},   // never past 10
        {5, 5, true, 1, 5, 0, "FailPopup"},       // a failed play is never won
        {10, 10, true, 1, 10, 0, "FailPopup"},
    };
    for (const WinCase& c : cases) {
        SCOPED_TRACE("Level " + std::to_string(c.unlocked) + ", playing " + std::to_string(c.level));
        test::Game g(c.level, c.unlocked);
        g.load("2_GamePlay");
        GamePlayScript& play = *GamePlayScript::Static;
        if (c.failed_first) play.LevelFail();
        for (int i = 0; i < c.win_calls; ++i) play.LevelWin();
        EXPECT_EQ(g.get("Level"), c.want_unlocked);
        EXPECT_EQ(g.get("SetTick"), c.want_final);
        EXPECT_EQ(g.services.settings.has_key("SetTick"), c.want_final == 1);
        EXPECT_TRUE(g.active(c.want_popup));
        EXPECT_EQ(g.reports("GamePlay", "LevelCompleted", std::to_string(c.level)), c.failed_first ? 0 : c.win_calls);
        g.frames(10);
        EXPECT_EQ(g.engine.time().time_scale, 0.0f);
    }
}

TEST(SavedProgress, FirstVisitOfTheLevelScreenSetsLevelOne) {
    test::Game g;
    g.services.settings = {};   // a fresh install: nothing stored at all
    g.load("0_MainMenu");
    EXPECT_EQ(g.get("ConsentSet"), 1);
    EXPECT_FALSE(g.services.settings.has_key("Level"));
    g.load("1_Levels");
    EXPECT_EQ(g.get("Level"), 1);
    EXPECT_EQ(g.get("levelConditions"), 1);
    EXPECT_FALSE(g.services.settings.has_key("SetTick"));
}

TEST(SavedProgress, CompletedMissions) {
    struct Case {
        int unlocked, final_won;
        std::vector<int> completed;
    } cases[] = {
        {1, 0, {}},
        {4, 0, {1, 2, 3}},
        {10, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {10, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
    };
    for (const Case& c : cases) {
        MemorySettings store;
        store.set_int(progress::kUnlocked, c.unlocked);
        if (c.final_won) store.set_int(progress::kFinalWon, 1);
        std::vector<int> got;
        for (int n = 1; n <= 10; ++n)
            if (progress::is_completed(store, n)) got.push_back(n);
        EXPECT_EQ(got, c.completed) << "Level " << c.unlocked;
    }
}

// A damaged or edited store may hold anything: a level outside 1..10 reads
// as never written, a flag anything but 1 as 0, on every screen that reads it.
TEST(SavedProgress, StoredValuesOutsideTheirRangeReadAsAbsent) {
    struct Case {
        const char* key;
        std::int32_t stored;
        int want;
    };
    const Case cases[] = {
        {"levelConditions", INT32_MIN, 0}, {"levelConditions", -1, 0}, {"levelConditions", 11, 0},
        {"levelConditions", 10, 10},       {"Level", INT32_MAX, 0},    {"Level", 1, 1},
        {"SetTick", 2, 0},                 {"SetTick", -1, 0},         {"SetTick", 1, 1},
        {"ConsentSet", 7, 0},              {"ConsentSet", 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << " = " << c.stored);
        MemorySettings store;
        store.set_int(c.key, c.stored);
        const int got = std::string(c.key) == "levelConditions" ? progress::current_level(store)
                        : std::string(c.key) == "Level"         ? progress::unlocked_level(store)
                        : std::string(c.key) == "SetTick"       ? int{progress::final_won(store)}
                                                                : int{progress::consent_shown(store)};
        EXPECT_EQ(got, c.want);
    }

    // The screens: the level selection repairs both levels as on a fresh
    // install (an INT32_MIN once overflowed its highlight), the menu asks for
    // consent again, and a wrong final mark ticks nothing past the unlocked.
    for (std::int32_t bad : {INT32_MIN, -7, 0, 11, INT32_MAX}) {
        SCOPED_TRACE(bad);
        test::Game g(1, 1);
        g.set("levelConditions", bad);
        g.set("Level", bad);
        g.set("ConsentSet", bad);
        g.load("0_MainMenu");
        EXPECT_TRUE(g.active("Policy"));
        EXPECT_EQ(g.get("ConsentSet"), 1);
        g.load("1_Levels");
        EXPECT_EQ(g.get("levelConditions"), 1);
        EXPECT_EQ(g.get("Level"), 1);
    }
    MemorySettings store;
    store.set_int(progress::kUnlocked, 10);
    store.set_int(progress::kFinalWon, 5);
    EXPECT_FALSE(progress::is_completed(store, 10));
    store.set_int(progress::kUnlocked, 99);
    EXPECT_FALSE(progress::is_completed(store, 1));
}

// Every progress write, on every screen that makes one, goes through the
// rules, which fold it into the store's main file at once; so do the consent
// answer and the settings screen's steps.
TEST(SavedProgress, EveryProgressWriteIsCheckpointed) {
    test::Game g(10, 10);
    g.services.settings = {};
    auto all_checkpointed = [&] {
        return g.services.settings.checkpointed() == g.services.settings.writes().size();
    };
    g.load("0_MainMenu");   // consent shown
    EXPECT_TRUE(g.tap("Accept"));   // the mark again, and the answer
    EXPECT_EQ(g.services.settings.writes().size(), 3u);
    EXPECT_TRUE(all_checkpointed());
    player_settings::step(g.services.settings, player_settings::Setting::MusicVolume, -1);
    player_settings::step(g.services.settings, player_settings::Setting::PersonalisedAds, 1);
    EXPECT_EQ(g.services.settings.writes().size(), 5u);
    EXPECT_TRUE(all_checkpointed());
    g.load("1_Levels");     // both levels written as 1
    EXPECT_EQ(g.services.settings.writes().size(), 7u);
    EXPECT_TRUE(all_checkpointed());
    EXPECT_TRUE(progress::choose_mission(g.services.settings, 1));
    EXPECT_FALSE(progress::choose_mission(g.services.settings, 2)) << "a locked mission";
    EXPECT_FALSE(progress::choose_mission(g.services.settings, INT32_MIN));
    EXPECT_TRUE(all_checkpointed());
    g.set("Level", 10);
    g.set("levelConditions", 10);
    g.load("2_GamePlay");
    GamePlayScript::Static->LevelWin();   // the final mark
    EXPECT_EQ(g.get("SetTick"), 1);
    EXPECT_EQ(g.services.settings.writes().back().key, "SetTick");
    EXPECT_EQ(g.services.settings.checkpointed(), g.services.settings.writes().size());
}

// The play state outlives scenes; only its per-level fields are cleared.
TEST(PlayState, SurvivesScenesAndClearsOnlyItsOwnFields) {
    test::Game g(1);
    EXPECT_TRUE(g.gm().onetime);
    g.gm().FadeProcess = true;
    g.gm().animForOnce = true;
    g.gm().trainingCounter = 3;
    g.gm().count_enemy = 7;
    g.load("2_GamePlay");
    EXPECT_EQ(g.gm().trainingCounter, 0);
    EXPECT_EQ(g.gm().count_enemy, 0);
    EXPECT_TRUE(g.gm().first_time);
    g.load("0_MainMenu");
    g.load("2_GamePlay");
    EXPECT_TRUE(g.gm().FadeProcess);
    EXPECT_TRUE(g.gm().animForOnce);
}

// A phone may kill the game at any moment after a win: the unlock is already
// in the store's file, as a second reader of that file sees without any
// closing or flushing by the game.
TEST(SavedProgress, AWinIsOnDiskAtOnce) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("sh-progress-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    {
        RecordingServices recorded;
        SqliteSettings store(dir / "settings.db", recorded.log);
        store.set_int("ConsentSet", 1);
        store.set_int("Level", 3);
        store.set_int("levelConditions", 3);
        Services services = recorded.view();
        services.settings = &store;
        GameManager::forget_for_new_run();
        Engine engine(services);
        scenes::register_all(engine);
        engine.load_scene("2_GamePlay");
        engine.step(1.0 / 60);
        engine.step(1.0 / 60);
        GamePlayScript::Static->LevelWin();
        // The main file alone, as a lost or damaged log would leave it.
        fs::create_directories(dir / "file-only");
        fs::copy_file(dir / "settings.db", dir / "file-only" / "settings.db");

        RecordingLog other_log;
        SqliteSettings reader(dir / "settings.db", other_log);
        EXPECT_EQ(reader.get_int("Level"), 4);
        SqliteSettings file_only(dir / "file-only" / "settings.db", other_log);
        EXPECT_EQ(file_only.get_int("Level"), 4) << "the win is in the main file, not only in its log";
        GameManager::forget_for_new_run();
    }
    fs::remove_all(dir);
}
