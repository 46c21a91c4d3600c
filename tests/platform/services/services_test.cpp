#include "platform/services/services.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "test_support.h"

namespace engine {
namespace {

TEST(UserDataDir, FollowsXdgThenHomeThenTemp) {
    test::TempDir root;
    const std::string xdg = (root / "xdg").string();
    const std::string home = (root / "home").string();
    struct Case {
        const char* name;
        std::optional<std::string> xdg_data_home, home;
        std::filesystem::path expected;
    };
    const std::vector<Case> cases = {
        {"XDG_DATA_HOME wins", xdg, home, root / "xdg" / "schoolhero"},
        {"no XDG_DATA_HOME", std::nullopt, home, root / "home" / ".local" / "share" / "schoolhero"},
        {"empty XDG_DATA_HOME", "", home, root / "home" / ".local" / "share" / "schoolhero"},
        {"relative XDG_DATA_HOME", "relative/dir", home, root / "home" / ".local" / "share" / "schoolhero"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ScopedEnv x("XDG_DATA_HOME", c.xdg_data_home);
        test::ScopedEnv h("HOME", c.home);
        EXPECT_EQ(user_data_dir(), c.expected);
        EXPECT_TRUE(std::filesystem::is_directory(c.expected));
    }

    test::ScopedEnv x("XDG_DATA_HOME", std::nullopt);
    test::ScopedEnv h("HOME", std::nullopt);
    test::ScopedEnv t("TMPDIR", root.path().string());
    const auto fallback = user_data_dir();
    EXPECT_EQ(fallback.parent_path(), root.path());
    EXPECT_EQ(fallback.filename().string().rfind("schoolhero", 0), 0u);
    EXPECT_TRUE(std::filesystem::is_directory(fallback));
}

TEST(DesktopServices, WiresEverythingToTheDataFolder) {
    test::TempDir dir;
    int quits = 0;
    {
        DesktopServices services({dir.path(), "com.studio.schoolhero", "https://store.test"}, [&] { ++quits; });
        const Services s = services.view();
        ASSERT_TRUE(s.log && s.settings && s.analytics && s.ads && s.device && s.http);
        s.settings->set_int("ConsentAnswer", kConsentAccepted);
        s.ads->initialize();
        ASSERT_EQ(services.ads().requests().size(), 1u);
        EXPECT_TRUE(services.ads().requests()[0].personalised) << "ads read the same settings";
        s.analytics->report("GamePlay", "LevelCompleted", "1");
        s.device->quit();
    }
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(test::read_lines(dir / "analytics.jsonl").size(), 1u);
    RecordingLog log;
    EXPECT_EQ(SqliteSettings(dir / "settings.db", log).get_int("ConsentAnswer"), kConsentAccepted);
}

TEST(RecordingServices, ViewReachesTheMembers) {
    RecordingServices services;
    const Services s = services.view();
    s.settings->set_int("ConsentAnswer", kConsentAccepted);
    s.ads->initialize();
    s.analytics->report("E", "k", "v");
    s.device->vibrate();
    s.log->message("hi");
    s.http->get_text("https://a.test/");
    EXPECT_EQ(services.settings.writes().size(), 1u);
    ASSERT_EQ(services.ads.requests().size(), 1u);
    EXPECT_TRUE(services.ads.requests()[0].personalised);
    EXPECT_EQ(services.analytics.reports().size(), 1u);
    EXPECT_EQ(services.device.vibrations, 1);
    EXPECT_EQ(services.log.entries().size(), 1u);
    EXPECT_EQ(services.http.asked().size(), 1u);
}

}  // namespace
}  // namespace engine
