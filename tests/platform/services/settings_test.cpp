/*
 * Exercises SqliteSettings against real files, mostly by writing through one instance, letting it
 * close or be killed, and reading back through a second instance on the same path. The fixture
 * supplies a scratch folder and a recording log, so a test can check both the values that come
 * back and how many errors were reported. Damage is done from outside the class, with raw bytes,
 * cut files or SQL on a separate connection, and the store is then opened on the result. The last
 * test covers MemorySettings and the order of its recorded writes.
 */
#include "platform/services/settings.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/services/log.h"
#include "test_support.h"

namespace engine {
namespace {

using test::read_file;
using test::TempDir;
using test::write_file;

// Runs SQL on a file with a connection of its own, as another program would.
void exec_sql(const std::filesystem::path& file, const std::string& sql) {
    // A failing ASSERT returns from this helper only; the calling test carries on.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    // The text is copied before sqlite3_free releases it, and the connection is closed before rc
    // is checked, because a failing ASSERT_EQ returns at once and would leave it open.
    const std::string message = error != nullptr ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << message;
}

class SqliteSettingsTest : public ::testing::Test {
protected:
    TempDir dir;
    // Must be declared after dir, which its initialiser uses. The profile folder does not exist
    // yet, so a test that places its own file here has to create the folder first.
    std::filesystem::path file = dir / "profile" / "prefs.db";
    RecordingLog log;

    std::size_t errors() const { return log.count(LogLevel::Error); }
};

TEST_F(SqliteSettingsTest, ValuesSurviveReopeningAndUnsetKeysReadZero) {
    {
        SqliteSettings s(file, log);
        EXPECT_TRUE(std::filesystem::exists(file)) << "the parent folder is created";
        EXPECT_EQ(s.get_int("never"), 0);
        EXPECT_FALSE(s.has_key("never"));
        s.set_int("zero", 0);
        s.set_int("min", INT32_MIN);
        s.set_int("max", INT32_MAX);
        s.set_int("level", 3);
        // The second write to the same key must replace the first; 4 is expected both from this
        // instance and after reopening.
        s.set_int("level", 4);
        EXPECT_EQ(s.get_int("level"), 4);
    }
    // The first store is gone by now, so what is read here has to come from the file.
    SqliteSettings s(file, log);
    // get_int would give 0 for this key even if the row were missing; only has_key can tell the
    // two apart.
    EXPECT_TRUE(s.has_key("zero")) << "a stored 0 is not the same as unset";
    EXPECT_EQ(s.get_int("min"), INT32_MIN);
    EXPECT_EQ(s.get_int("max"), INT32_MAX);
    EXPECT_EQ(s.get_int("level"), 4);
    EXPECT_FALSE(s.has_key("never"));
    EXPECT_EQ(errors(), 0u);
}

TEST_F(SqliteSettingsTest, KeysAreStoredLiterally) {
    // These keys would change meaning if they were pasted into SQL text, folded to one case or
    // handled as C strings. The last one needs its explicit length, 3 letters + NUL + 6 letters =
    // 10, because a plain literal would end at the NUL.
    const std::vector<std::string> keys = {
        "it's",       "say \"hi\"", "x'); DROP TABLE settings; --", "a;b;c", "", "Key", "key", "ünïcödé",
        std::string("nul\0inside", 10),
    };
    {
        SqliteSettings s(file, log);
        // Index plus 100 gives each key its own number, so merged keys show up: Key is written as
        // 105 and key as 106, and a store that ignored case would return 106 for both.
        for (std::size_t i = 0; i < keys.size(); ++i) s.set_int(keys[i], static_cast<std::int32_t>(i) + 100);
    }
    SqliteSettings s(file, log);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        SCOPED_TRACE(keys[i]);
        EXPECT_EQ(s.get_int(keys[i]), static_cast<std::int32_t>(i) + 100);
    }
    EXPECT_FALSE(s.has_key("nul")) << "a key must not be cut at an embedded NUL";
    // This is the start of the third key; finding it would mean that key had been cut at its
    // quote.
    EXPECT_FALSE(s.has_key("x'"));
    EXPECT_EQ(errors(), 0u);
}

TEST_F(SqliteSettingsTest, WriteSurvivesTheProcessBeingKilledRightAfter) {
    // The store is opened only after the fork, in the child, because an SQLite connection must not
    // be carried across one. The parent opens its own later.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // No destructors, no close, no flush: only what set_int made durable counts.
        RecordingLog child_log;
        auto* s = new SqliteSettings(file, child_log);
        s->set_int("coins", 41);
        s->set_int("coins", 42);
        s->set_int("level", -3);
        // SIGKILL cannot be caught, so no cleanup code runs. _exit is reached only if raise fails;
        // it keeps the child from going on as a second test runner, and the parent's check of the
        // signal then fails.
        raise(SIGKILL);
        _exit(1);
    }
    int status = 0;
    // Once the child has been reaped its file locks are released, so the open below does not
    // compete with it.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;

    SqliteSettings s(file, log);
    // Reading 41 would mean that the second write to this key was lost.
    EXPECT_EQ(s.get_int("coins"), 42);
    EXPECT_EQ(s.get_int("level"), -3);
    EXPECT_EQ(errors(), 0u);
}

// A real store with enough rows to span many pages.
void make_big_store(const std::filesystem::path& file) {
    // The 400 keys have 121 to 123 characters, about 49,000 bytes in all. The store closes on
    // return, before a caller starts changing bytes.
    RecordingLog quiet;
    SqliteSettings s(file, quiet);
    for (int i = 0; i < 400; ++i) s.set_int(std::string(120, 'k') + std::to_string(i), i);
}

// Reads the whole file, changes one byte and writes it all back, so the size stays the same. The
// range check catches a file that came out shorter than the test assumed.
void poke(const std::filesystem::path& file, std::size_t at, char value) {
    std::string bytes = read_file(file);
    ASSERT_LT(at, bytes.size());
    bytes[at] = value;
    write_file(file, bytes);
}

// Each case only has to leave an unusable file at the path it is given. The loop then asks the
// same of all of them: one error naming the file, the old bytes under the .damaged name, an empty
// store, and a new write that survives reopening.
TEST_F(SqliteSettingsTest, UnreadableFileIsSetAsideAndPlayGoesOnFromEmpty) {
    std::string noise;
    // A formula rather than a random source, so each run sees the same bytes: i = 0 gives 13, i =
    // 1 gives 7932 % 251 = 151.
    for (int i = 0; i < 5000; ++i) noise += static_cast<char>((i * 7919 + 13) % 251);
    // The length 16 takes in the literal's closing NUL, which belongs to the signature at the
    // start of an SQLite file.
    const std::string header = std::string("SQLite format 3", 16);

    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> make;
    };
    const std::vector<Case> cases = {
        {"garbage", [&](const auto& f) { write_file(f, noise); }},
        {"garbage behind a database header", [&](const auto& f) { write_file(f, header + noise); }},
        {"a tiny non-empty file", [&](const auto& f) { write_file(f, "x"); }},
        {"truncated database",
         [&](const auto& f) {
             make_big_store(f);
             std::filesystem::resize_file(f, std::filesystem::file_size(f) / 2);
         }},
        {"value column of the wrong type",
         [&](const auto& f) { exec_sql(f, "CREATE TABLE settings(key TEXT PRIMARY KEY, value TEXT)"); }},
        {"columns renamed", [&](const auto& f) { exec_sql(f, "CREATE TABLE settings(k TEXT PRIMARY KEY, v INTEGER)"); }},
        {"extra column",
         [&](const auto& f) {
             // Both expected columns are present, yet one more is enough for the file to be set
             // aside.
             exec_sql(f, "CREATE TABLE settings(key TEXT PRIMARY KEY, value INTEGER, extra INTEGER)");
         }},
        {"someone else's database", [&](const auto& f) { exec_sql(f, "CREATE TABLE scores(name, points)"); }},
        // One header byte each: SQLite refuses the file outright, or opens it
        // for reading only; either way nothing would ever be saved again.
        {"unsupported schema format (byte 47)", [&](const auto& f) { make_big_store(f), poke(f, 47, 0x05); }},
        {"newer write format (byte 18)", [&](const auto& f) { make_big_store(f), poke(f, 18, 0x03); }},
        {"newer read format (byte 19)", [&](const auto& f) { make_big_store(f), poke(f, 19, 0x03); }},
        // As a killed run leaves it: the last write only in the log, then the
        // main file's header damaged. The log and its index belong to the
        // damaged file; left behind they would be replayed onto the fresh one.
        {"unsupported schema format, with a log and its index",
         [&](const auto& f) {
             TempDir live;
             make_big_store(live / "prefs.db");
             RecordingLog quiet;
             SqliteSettings s(live / "prefs.db", quiet);
             s.set_int(std::string(120, 'k') + "1", 77);
             // Copied while s is still open, because closing the last connection normally folds
             // the log into the main file and deletes it. The empty suffix stands for the main
             // file.
             for (const char* side : {"", "-wal", "-shm"}) {
                 std::filesystem::copy_file(live.path() / (std::string("prefs.db") + side),
                                            f.string() + side);
             }
             poke(f, 47, 0x05);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir scratch;
        const auto f = scratch / "prefs.db";
        c.make(f);
        // Has to be read before the store opens, since opening moves the file away.
        const std::string original = read_file(f);
        std::vector<std::pair<std::string, std::string>> sides;   // suffix, bytes as found
        for (const char* side : {"-wal", "-shm"}) {
            if (std::filesystem::exists(f.string() + side)) sides.emplace_back(side, read_file(f.string() + side));
        }
        RecordingLog open_log;
        {
            SqliteSettings s(f, open_log);
            // The first count rules out further errors of any kind; the second shows that the
            // single one names this file.
            EXPECT_EQ(open_log.count(LogLevel::Error), 1u);
            EXPECT_EQ(open_log.count(LogLevel::Error, f.string()), 1u) << "the error names the file";
            EXPECT_TRUE(read_file(scratch / "prefs.db.damaged") == original) << "moved aside untouched";
            // The log as it was found; its index is SQLite's to rewrite.
            for (const auto& [side, bytes] : sides) {
                // The suffix goes after .damaged, giving prefs.db.damaged-wal, because SQLite
                // looks for a log under the database's own name plus -wal.
                const auto moved = scratch / ("prefs.db.damaged" + side);
                EXPECT_TRUE(side == "-shm" ? std::filesystem::exists(moved) : read_file(moved) == bytes)
                    << side << " moved with it";
            }
            // The cases built on make_big_store did hold this key, so finding it would mean old
            // content had reached the fresh store, for instance the 77 replayed from a log left
            // behind.
            EXPECT_FALSE(s.has_key(std::string(120, 'k') + "1"));
            s.set_int("after", 9);
        }
        RecordingLog reopen_log;
        SqliteSettings s(f, reopen_log);
        EXPECT_EQ(s.get_int("after"), 9) << "the fresh store is a working file";
        EXPECT_EQ(reopen_log.entries().size(), 0u);
    }
}

// The files as a killed game leaves them: the main file and its log, copied
// while the store is still open, then damaged as a flash card might.
TEST_F(SqliteSettingsTest, ADamagedLogIsSetAsideAndLoggedAndWhatPrecedesItKept) {
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path& wal)> damage;
        std::vector<std::int32_t> want;   // a, b, c
        bool logged;
    };
    // The log holds b and then c, while a is already in the main file. Damage 100 bytes from the
    // end hits the last write, so c is lost and b stays; a bad log header loses both. A log that
    // is merely cut short also loses c but is expected to pass without an error, as an interrupted
    // write can end that way.
    const std::vector<Case> cases = {
        {"a whole log", [](const auto&) {}, {1, 2, 3}, false},
        {"the last write's page damaged",
         [](const auto& wal) { poke(wal, std::filesystem::file_size(wal) - 100, 0x55); }, {1, 2, 0}, true},
        {"the log's header damaged", [](const auto& wal) { poke(wal, 20, 0x55); }, {1, 0, 0}, true},
        {"the last write cut short",
         [](const auto& wal) { std::filesystem::resize_file(wal, std::filesystem::file_size(wal) - 100); }, {1, 2, 0},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir live, killed;
        RecordingLog quiet;
        {
            SqliteSettings s(live / "prefs.db", quiet);
            s.set_int("a", 1);
            s.checkpoint();
            s.set_int("b", 2);
            s.set_int("c", 3);
            // Copying has to happen before the scope ends, or closing would empty the log and
            // leave nothing to damage. The -shm index is not copied; SQLite rebuilds it from the
            // log.
            std::filesystem::copy_file(live / "prefs.db", killed / "prefs.db");
            std::filesystem::copy_file(live / "prefs.db-wal", killed / "prefs.db-wal");
        }
        c.damage(killed / "prefs.db-wal");
        // Read after the damage, because the copy set aside must match what the store found, not
        // what was first written.
        const std::string wal = read_file(killed / "prefs.db-wal");
        RecordingLog open_log;
        SqliteSettings s(killed / "prefs.db", open_log);
        EXPECT_EQ((std::vector<std::int32_t>{s.get_int("a"), s.get_int("b"), s.get_int("c")}), c.want);
        EXPECT_EQ(open_log.count(LogLevel::Error, "write-ahead log"), c.logged ? 1u : 0u);
        EXPECT_EQ(open_log.count(LogLevel::Error), c.logged ? 1u : 0u);
        EXPECT_EQ(std::filesystem::exists(killed / "prefs.db-wal.damaged"), c.logged);
        if (c.logged) {
            EXPECT_TRUE(read_file(killed / "prefs.db-wal.damaged") == wal) << "copied as it was found";
        }
    }
}

// After a checkpoint the main file holds everything: losing the log entirely
// costs nothing.
TEST_F(SqliteSettingsTest, ACheckpointLeavesNothingInTheLog) {
    TempDir killed;
    {
        SqliteSettings s(file, log);
        s.set_int("Level", 4);
        s.checkpoint();
        // Only the main file is taken, and while the store is open, so the value cannot owe its
        // place there to the closing of the store.
        std::filesystem::copy_file(file, killed / "prefs.db");
    }
    RecordingLog open_log;
    SqliteSettings s(killed / "prefs.db", open_log);
    EXPECT_EQ(s.get_int("Level"), 4);
    EXPECT_EQ(open_log.entries().size(), 0u);
    EXPECT_EQ(errors(), 0u);
}

TEST_F(SqliteSettingsTest, EarlierDamagedCopiesAreKept) {
    const auto f = dir / "prefs.db";
    // With this name already taken, the first open has to choose .1 and the second .2.
    write_file(dir / "prefs.db.damaged", "first");
    write_file(f, "second, not a database at all");
    { SqliteSettings s(f, log); }
    // Overwrites the fresh database the first open left here, so that the second open meets a bad
    // file again.
    write_file(f, "third, not a database either");
    { SqliteSettings s(f, log); }
    EXPECT_EQ(read_file(dir / "prefs.db.damaged"), "first");
    EXPECT_EQ(read_file(dir / "prefs.db.damaged.1"), "second, not a database at all");
    EXPECT_EQ(read_file(dir / "prefs.db.damaged.2"), "third, not a database either");
    EXPECT_EQ(errors(), 2u);
}

TEST_F(SqliteSettingsTest, EmptyFileIsAnEmptyStore) {
    std::filesystem::create_directories(file.parent_path());
    // SQLite treats a file of zero bytes as a new database, unlike the one-byte file among the
    // damaged cases, so nothing is reported or set aside.
    write_file(file, "");
    {
        SqliteSettings s(file, log);
        s.set_int("a", 1);
    }
    SqliteSettings s(file, log);
    EXPECT_EQ(s.get_int("a"), 1);
    EXPECT_FALSE(std::filesystem::exists(file.string() + ".damaged"));
    EXPECT_EQ(log.entries().size(), 0u);
}

TEST_F(SqliteSettingsTest, UnusableFolderMeansMemoryOnly) {
    // A regular file where the folder should be: fails for root too.
    write_file(dir / "blocker", "");
    const auto f = dir / "blocker" / "prefs.db";
    SqliteSettings s(f, log);
    s.set_int("a", 5);
    s.set_int("a", 6);
    EXPECT_EQ(s.get_int("a"), 6);
    EXPECT_TRUE(s.has_key("a"));
    // One error in all, although the open and both writes had no file to work on.
    EXPECT_EQ(errors(), 1u);
    EXPECT_EQ(log.count(LogLevel::Error, f.string()), 1u);
}

TEST_F(SqliteSettingsTest, FailedWriteIsLoggedOnceAndKeptInMemory) {
    SqliteSettings s(file, log);
    s.set_int("a", 1);
    EXPECT_TRUE(s.durable());
    // Another connection removes the table under the open store, so the next writes fail while the
    // store object lives on.
    exec_sql(file, "DROP TABLE settings");
    s.set_int("a", 2);
    s.set_int("b", 3);
    EXPECT_EQ(s.get_int("a"), 2);
    EXPECT_EQ(s.get_int("b"), 3);
    EXPECT_EQ(errors(), 1u) << "the same failure is reported once";
    EXPECT_FALSE(s.durable()) << "the game must no longer say that progress is saved";
}

TEST_F(SqliteSettingsTest, ValuesThatAreNotInt32ReadAsUnset) {
    std::filesystem::create_directories(file.parent_path());
    // big and small are plus and minus 2 to the power 40, outside int32, while edge is its largest
    // value and must be kept. The other rows are possible because SQLite does not enforce column
    // types and lets a TEXT primary key be NULL.
    exec_sql(file,
             "CREATE TABLE settings(key TEXT PRIMARY KEY, value INTEGER);"
             "INSERT INTO settings VALUES('ok', 7), ('big', 1099511627776), ('small', -1099511627776),"
             "('edge', 2147483647), ('real', 2.5), ('text', 'abc'), ('null', NULL), (NULL, 4);");
    SqliteSettings s(file, log);
    EXPECT_EQ(s.get_int("ok"), 7);
    EXPECT_EQ(s.get_int("edge"), INT32_MAX);
    for (const char* key : {"big", "small", "real", "text", "null"}) {
        SCOPED_TRACE(key);
        EXPECT_FALSE(s.has_key(key));
        EXPECT_EQ(s.get_int(key), 0);
    }
    EXPECT_EQ(errors(), 0u) << "the file itself is fine";
    // Five odd values and a row without a key together give one warning for the file, not one for
    // each row.
    EXPECT_EQ(log.count(LogLevel::Warning, file.string()), 1u);
    s.set_int("big", 1);
    // The temporary store reads through a connection of its own while s is still open, so the 1
    // comes from the file and not from the memory of s.
    EXPECT_EQ(SqliteSettings(file, log).get_int("big"), 1) << "a fresh write replaces the odd value";
}

TEST(MemorySettings, RecordsEveryWriteInOrder) {
    MemorySettings s;
    s.set_int("a", 1);
    s.set_int("b", 0);
    s.set_int("a", 2);
    EXPECT_EQ(s.get_int("a"), 2);
    EXPECT_TRUE(s.has_key("b"));
    EXPECT_FALSE(s.has_key("c"));
    // Writing a twice leaves three entries: the list keeps the history while get_int gives the
    // latest value. ASSERT, because index 2 is read next.
    ASSERT_EQ(s.writes().size(), 3u);
    EXPECT_EQ(s.writes()[2].key, "a");
    EXPECT_EQ(s.writes()[2].value, 2);
}

}  // namespace
}  // namespace engine

