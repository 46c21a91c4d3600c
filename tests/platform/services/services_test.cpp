/*
 * Checks where user data is kept and how the services are wired together. The folder comes from
 * XDG_DATA_HOME, then HOME, then a private folder under the temporary directory, and an empty path
 * means that none was acceptable. The wiring tests act through the view and then look at the
 * concrete objects or the files on disk, which shows that both sides reach the same state.
 * Environment variables are set in scoped objects, so each case sees only its own.
 */
#include "platform/services/services.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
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
    // The last three cases share one folder under home, so the later two also show that an
    // existing folder is accepted.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ScopedEnv x("XDG_DATA_HOME", c.xdg_data_home);
        test::ScopedEnv h("HOME", c.home);
        EXPECT_EQ(user_data_dir(), c.expected);
        // The folder must exist on return, including parents such as .local/share that the test
        // does not create.
        EXPECT_TRUE(std::filesystem::is_directory(c.expected));
    }

    test::ScopedEnv x("XDG_DATA_HOME", std::nullopt);
    test::ScopedEnv h("HOME", std::nullopt);
    test::ScopedEnv t("TMPDIR", root.path().string());
    RecordingLog log;
    const auto fallback = user_data_dir(&log);
    // The user id in the name keeps users of a shared temporary directory apart.
    EXPECT_EQ(fallback, root / ("schoolhero-" + std::to_string(::getuid())));
    EXPECT_TRUE(std::filesystem::is_directory(fallback));
    // Compared for equality, so any permission for group or others fails the test, and so does a
    // missing one for the owner.
    EXPECT_EQ(std::filesystem::status(fallback).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
    ASSERT_EQ(log.entries().size(), 1u);
    EXPECT_EQ(log.count(LogLevel::Warning, fallback.string()), 1u) << "the fallback is named";
}

// The fallback sits in a folder every user may write to: what is found there
// is used only if it is a real folder of this user's, closed to others.
TEST(UserDataDir, AFallbackFolderIsPrivateOrRefused) {
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        // Puts something at the path before private_folder looks at it.
        std::function<void(const fs::path&)> plant;
        const char* refused;   // empty: used
    };
    const std::vector<Case> cases = {
        {"nothing there yet", [](const fs::path&) {}, ""},
        {"our own private folder", [](const fs::path& d) { fs::create_directory(d), fs::permissions(d, fs::perms::owner_all); }, ""},
        {"a folder open to everyone",
         [](const fs::path& d) { fs::create_directory(d), fs::permissions(d, fs::perms::all); }, "others may use it"},
        {"a link to a private folder",
         [](const fs::path& d) {
             fs::create_directory(d.string() + "-target");
             // The target would pass every check by itself, so only noticing the link can lead to
             // a refusal.
             fs::permissions(d.string() + "-target", fs::perms::owner_all);
             fs::create_directory_symlink(d.string() + "-target", d);
         },
         "it is not a folder"},
        {"a file", [](const fs::path& d) { test::write_file(d, "x"); }, "it is not a folder"},
        {"another user's private folder",
         [](const fs::path& d) {
             fs::create_directory(d);
             // Closed to others like an acceptable folder, so that ownership is the only thing
             // left to refuse.
             fs::permissions(d, fs::perms::owner_all);
             if (::chown(d.c_str(), 65534, 65534) != 0) ADD_FAILURE() << "chown";
         },
         "it belongs to another user"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Giving a folder to another user takes root, so this case is skipped for ordinary users.
        if (std::string(c.name).find("another user") != std::string::npos && ::geteuid() != 0) continue;
        test::TempDir root;
        const fs::path dir = root / "schoolhero-1000";
        c.plant(dir);
        std::string why;
        const fs::path got = private_folder(dir, why);
        // An empty path signals refusal, and the reason must be filled in exactly then.
        EXPECT_EQ(got.empty(), *c.refused != '\0');
        EXPECT_EQ(why, c.refused);
        if (got.empty()) continue;
        EXPECT_EQ(fs::status(got).permissions() & fs::perms::all, fs::perms::owner_all);
    }

    // Refused, nothing is saved anywhere: the services keep settings in memory.
    test::TempDir root;
    test::ScopedEnv x("XDG_DATA_HOME", std::nullopt);
    test::ScopedEnv h("HOME", std::nullopt);
    test::ScopedEnv t("TMPDIR", root.path().string());
    // The same name user_data_dir builds for itself, so it meets the planted open folder.
    const fs::path planted = root / ("schoolhero-" + std::to_string(::getuid()));
    fs::create_directory(planted);
    fs::permissions(planted, fs::perms::all);
    RecordingLog log;
    EXPECT_TRUE(user_data_dir(&log).empty());
    // An error here, where merely using the fallback is a warning: nothing can be saved.
    EXPECT_EQ(log.count(LogLevel::Error, "others may use it"), 1u);
    EXPECT_TRUE(fs::is_empty(planted)) << "nothing was put in it";
}

TEST(DesktopServices, WiresEverythingToTheDataFolder) {
    test::TempDir dir;
    int quits = 0;
    {
        // The inner block ends the services before the files are read, so the checks below see
        // what is left on disk.
        DesktopServices services({dir.path(), "com.studio.schoolhero", "https://store.test"}, [&] { ++quits; });
        const Services s = services.view();
        ASSERT_TRUE(s.log && s.settings && s.analytics && s.ads && s.device && s.http);
        // Consent has to be stored before initialize(), because the ads service reads it for its
        // first request.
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
    // Opens the database anew, so the answer must come from the file and not from memory.
    EXPECT_EQ(SqliteSettings(dir / "settings.db", log).get_int("ConsentAnswer"), kConsentAccepted);
}

// The view points at the members of services, so services must outlive it, and what is done
// through the one can be read from the other.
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
    // The address is recorded when asked for; no poll is needed.
    EXPECT_EQ(services.http.asked().size(), 1u);
}

}  // namespace
}  // namespace engine
