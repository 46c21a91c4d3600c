#include "platform/services/settings.h"

#include <sqlite3.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "platform/services/log.h"

namespace engine {

namespace {

// Siblings SQLite may keep next to the main file. They belong to whichever
// database sits at the path, so they travel with a damaged file: left behind,
// an old -wal would be replayed onto the fresh, empty store.
constexpr const char* kSideFiles[] = {"-wal", "-shm", "-journal"};

bool is_damage(int code) {
    const int primary = code & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT || primary == SQLITE_FORMAT;
}

struct Handle {
    sqlite3* db = nullptr;
    Handle() = default;
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { sqlite3_close_v2(db); }
};

// What went wrong while opening, and whether the file itself is to blame.
struct OpenFailure {
    bool damaged = false;
    std::string reason;
};

std::string describe(sqlite3* db, int code) {
    if (db != nullptr) return sqlite3_errmsg(db);
    return sqlite3_errstr(code);
}

std::filesystem::path with_suffix(const std::filesystem::path& file, const std::string& suffix) {
    std::filesystem::path p = file;
    p += suffix;
    return p;
}

bool path_taken(const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(p, ec));
}

// file.damaged, or file.damaged.1, .2, ... when earlier damaged copies are
// still there (they may be wanted for a bug report).
std::optional<std::filesystem::path> free_damaged_name(const std::filesystem::path& file, std::string& why) {
    std::filesystem::path aside = with_suffix(file, ".damaged");
    for (int n = 1; path_taken(aside); ++n) {
        if (n > 999) {
            why = "too many damaged copies already";
            return std::nullopt;
        }
        aside = with_suffix(file, ".damaged." + std::to_string(n));
    }
    return aside;
}

// prefs.db -> prefs.db.damaged (.1, .2 ...), moved with its side files.
std::optional<std::filesystem::path> set_aside(const std::filesystem::path& file, std::string& why) {
    const auto free_name = free_damaged_name(file, why);
    if (!free_name) return std::nullopt;
    const std::filesystem::path& aside = *free_name;
    std::error_code ec;
    std::filesystem::rename(file, aside, ec);
    if (ec) {
        why = ec.message();
        return std::nullopt;
    }
    for (const char* side : kSideFiles) {
        const auto from = with_suffix(file, side);
        if (!path_taken(from)) continue;
        std::filesystem::rename(from, with_suffix(aside, side), ec);
        if (ec) std::filesystem::remove(from, ec);
    }
    return aside;
}

// False only when the file exists, is not empty and does not start with the
// SQLite header. Files that cannot be read are left for SQLite to report.
bool looks_like_database(const std::filesystem::path& file, std::string& why) {
    static constexpr char magic[] = "SQLite format 3";   // 16 bytes with the NUL
    std::FILE* f = std::fopen(file.c_str(), "rb");
    if (f == nullptr) return true;
    char head[sizeof magic] = {};
    const std::size_t n = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    if (n == 0 || (n == sizeof head && std::memcmp(head, magic, sizeof magic) == 0)) return true;
    why = "not a database file";
    return false;
}

std::uint32_t be32(const unsigned char* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]};
}

// SQLite's running checksum over 32-bit words, in the byte order the log's
// magic number names.
void wal_checksum(const unsigned char* data, std::size_t n, bool big_endian, std::uint32_t& s1, std::uint32_t& s2) {
    for (std::size_t i = 0; i + 8 <= n; i += 8) {
        std::uint32_t a = 0, b = 0;
        if (big_endian) {
            a = be32(data + i);
            b = be32(data + i + 4);
        } else {
            std::memcpy(&a, data + i, 4);
            std::memcpy(&b, data + i + 4, 4);
        }
        s1 += a + s2;
        s2 += b + s1;
    }
}

// What a write-ahead log left by an earlier run holds: SQLite replays its
// frames up to the first one that fails its checksum and drops the rest
// without a word. A frame of this log (its salts) that fails is damage; a cut
// last frame is a write that never finished, and frames of an older log
// (other salts) are leftovers, neither of them damage.
struct WalCheck {
    bool damaged = false;
    std::size_t frames_read = 0;   // frames that replay
    std::string why;
};

WalCheck check_wal(const std::filesystem::path& wal) {
    WalCheck out;
    std::FILE* f = std::fopen(wal.c_str(), "rb");
    if (f == nullptr) return out;
    std::vector<unsigned char> bytes;
    unsigned char buffer[1 << 16];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(f);
    constexpr std::size_t kHeader = 32, kFrameHeader = 24;
    if (bytes.size() < kHeader) return out;   // nothing was ever logged in it
    const std::uint32_t magic = be32(bytes.data());
    const std::uint32_t page = be32(bytes.data() + 8);
    const bool big_endian = magic == 0x377f0683u;
    std::uint32_t s1 = 0, s2 = 0;
    wal_checksum(bytes.data(), 24, big_endian, s1, s2);
    const bool frames_follow = bytes.size() >= kHeader + kFrameHeader;
    if ((magic & 0xfffffffeu) != 0x377f0682u || be32(bytes.data() + 4) != 3007000u || page < 512 || page > 65536 ||
        (page & (page - 1)) != 0 || s1 != be32(bytes.data() + 24) || s2 != be32(bytes.data() + 28)) {
        out.damaged = frames_follow;
        out.why = "its header is damaged";
        return out;
    }
    const unsigned char* salts = bytes.data() + 16;
    for (std::size_t at = kHeader; at + kFrameHeader + page <= bytes.size(); at += kFrameHeader + page) {
        const unsigned char* frame = bytes.data() + at;
        if (std::memcmp(frame + 8, salts, 8) != 0) break;   // an older log's leftovers
        std::uint32_t f1 = s1, f2 = s2;
        wal_checksum(frame, 8, big_endian, f1, f2);
        wal_checksum(frame + kFrameHeader, page, big_endian, f1, f2);
        if (f1 != be32(frame + 16) || f2 != be32(frame + 20) || be32(frame) == 0) {
            out.damaged = true;
            out.why = "frame " + std::to_string(out.frames_read + 1) + " is damaged";
            return out;
        }
        s1 = f1;
        s2 = f2;
        ++out.frames_read;
    }
    return out;
}

// prefs.db-wal -> prefs.db-wal.damaged (.1, .2 ...), copied: SQLite still
// replays what comes before the damage from the original.
std::optional<std::filesystem::path> copy_aside(const std::filesystem::path& file, std::string& why) {
    const auto free_name = free_damaged_name(file, why);
    if (!free_name) return std::nullopt;
    const std::filesystem::path& aside = *free_name;
    std::error_code ec;
    std::filesystem::copy_file(file, aside, ec);
    if (ec) {
        why = ec.message();
        return std::nullopt;
    }
    return aside;
}

}  // namespace

struct SqliteSettings::Db {
    Handle handle;
    sqlite3_stmt* upsert = nullptr;
    // Write failures already reported; a full disk would otherwise log on every write.
    std::set<std::string> reported;

    Db() = default;
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;
    ~Db() { sqlite3_finalize(upsert); }

    sqlite3* db() const { return handle.db; }

    // Opens (creating if needed) and validates the store; fills the cache.
    // On failure, says whether the file itself is at fault or just unusable.
    static std::unique_ptr<Db> open(const std::filesystem::path& file,
                                    std::map<std::string, std::int32_t, std::less<>>& cache,
                                    std::size_t& ignored_rows, OpenFailure& failure);

    // Runs a statement that returns at most one row of interest; hands back
    // its first column as text.
    int query_text(const char* sql, std::string* first) {
        sqlite3_stmt* stmt = nullptr;
        int rc = sqlite3_prepare_v2(db(), sql, -1, &stmt, nullptr);
        if (rc == SQLITE_OK) {
            rc = sqlite3_step(stmt);
            if (rc == SQLITE_ROW) {
                if (first != nullptr) {
                    const auto* text = sqlite3_column_text(stmt, 0);
                    *first = text != nullptr ? reinterpret_cast<const char*>(text) : "";
                }
                rc = SQLITE_OK;
            } else if (rc == SQLITE_DONE) {
                rc = SQLITE_OK;
            }
        }
        sqlite3_finalize(stmt);
        return rc;
    }
};

namespace {

using Cache = std::map<std::string, std::int32_t, std::less<>>;

// The table must be ours: exactly (key TEXT PRIMARY KEY, value INTEGER).
// Returns an empty string when it is, else what is wrong.
std::string check_shape(sqlite3* db, bool& table_exists) {
    sqlite3_stmt* stmt = nullptr;
    table_exists = false;
    if (sqlite3_prepare_v2(db, "SELECT name, type, pk FROM pragma_table_info('settings')", -1, &stmt,
                           nullptr) != SQLITE_OK) {
        return sqlite3_errmsg(db);
    }
    int columns = 0;
    bool key_ok = false, value_ok = false;
    int rc = SQLITE_OK;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        ++columns;
        const auto* name_p = sqlite3_column_text(stmt, 0);
        const auto* type_p = sqlite3_column_text(stmt, 1);
        const std::string name = name_p != nullptr ? reinterpret_cast<const char*>(name_p) : "";
        const std::string type = type_p != nullptr ? reinterpret_cast<const char*>(type_p) : "";
        const int pk = sqlite3_column_int(stmt, 2);
        if (name == "key" && sqlite3_stricmp(type.c_str(), "TEXT") == 0 && pk == 1) key_ok = true;
        if (name == "value" && sqlite3_stricmp(type.c_str(), "INTEGER") == 0 && pk == 0) value_ok = true;
    }
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE) return sqlite3_errmsg(db);
    table_exists = columns > 0;
    if (!table_exists) return {};
    if (columns == 2 && key_ok && value_ok) return {};
    return "the settings table has an unexpected shape";
}

}  // namespace

SqliteSettings::SqliteSettings(std::filesystem::path file, Log& log) : file_(std::move(file)), log_(log) {
    if (file_.empty()) return;   // no folder to keep it in: the caller has said why
    std::error_code ec;
    if (file_.has_parent_path()) std::filesystem::create_directories(file_.parent_path(), ec);

    // Before SQLite opens the file: opening replays the log and ends it.
    if (const WalCheck wal = check_wal(with_suffix(file_, "-wal")); wal.damaged) {
        std::string why;
        const auto aside = copy_aside(with_suffix(file_, "-wal"), why);
        log_.error(fmt::format("settings: the write-ahead log of {} cannot be replayed whole ({}); the last "
                               "writes before the game ended are lost after {} good frame(s); {}",
                               file_.string(), wal.why, wal.frames_read,
                               aside ? "a copy is kept at " + aside->string() : "no copy could be kept (" + why + ")"));
    }

    std::size_t ignored = 0;
    OpenFailure failure;
    db_ = Db::open(file_, cache_, ignored, failure);
    if (!db_ && failure.damaged) {
        cache_.clear();
        std::string why;
        if (auto aside = set_aside(file_, why)) {
            OpenFailure again;
            db_ = Db::open(file_, cache_, ignored, again);
            log_.error(fmt::format("settings: {} could not be read ({}); moved it to {} and started "
                                   "from empty settings{}",
                                   file_.string(), failure.reason, aside->string(),
                                   db_ ? "" : fmt::format(", kept in memory only ({})", again.reason)));
        } else {
            log_.error(fmt::format("settings: {} could not be read ({}) nor moved aside ({}); settings "
                                   "are kept in memory only",
                                   file_.string(), failure.reason, why));
        }
    } else if (!db_) {
        log_.error(fmt::format("settings: cannot open {} ({}); settings are kept in memory only", file_.string(),
                               failure.reason));
    }
    if (ignored > 0) {
        log_.warning(fmt::format("settings: {} holds {} value(s) that are not 32-bit integers; "
                                 "they read as unset",
                                 file_.string(), ignored));
    }
}

SqliteSettings::~SqliteSettings() = default;

std::int32_t SqliteSettings::get_int(std::string_view key) const {
    const auto it = cache_.find(key);
    return it != cache_.end() ? it->second : 0;
}

bool SqliteSettings::has_key(std::string_view key) const { return cache_.find(key) != cache_.end(); }

bool SqliteSettings::durable() const { return db_ != nullptr && db_->reported.empty(); }

void SqliteSettings::set_int(std::string_view key, std::int32_t value) {
    // The value counts for the rest of the run whatever happens to the file.
    if (auto it = cache_.find(key); it != cache_.end()) {
        it->second = value;
    } else {
        cache_.emplace(std::string(key), value);
    }
    if (!db_) return;
    if (key.size() > static_cast<std::size_t>(INT_MAX)) return;

    // A single statement in autocommit mode is its own transaction, committed
    // (and, with synchronous=FULL, synced) before sqlite3_step returns.
    // The key is always a bound parameter: keys are never part of the SQL text.
    sqlite3_stmt* stmt = db_->upsert;
    int rc = sqlite3_bind_text(stmt, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    if (rc == SQLITE_OK) rc = sqlite3_bind_int(stmt, 2, value);
    if (rc == SQLITE_OK) rc = sqlite3_step(stmt);
    const std::string message = rc == SQLITE_DONE ? std::string() : describe(db_->db(), rc);
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    if (rc == SQLITE_DONE) return;
    if (db_->reported.insert(message).second) {
        log_.error(fmt::format("settings: could not save to {} ({}); the value is kept for this run only",
                               file_.string(), message));
    }
}

void SqliteSettings::checkpoint() {
    if (!db_) return;
    // TRUNCATE leaves an empty log: nothing of the past is left in it to damage.
    int rc = sqlite3_wal_checkpoint_v2(db_->db(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    if (rc == SQLITE_OK) return;
    const std::string message = describe(db_->db(), rc);
    if (db_->reported.insert(message).second) {
        log_.error(fmt::format("settings: could not fold the log of {} into the file ({}); the writes are still "
                               "in the log",
                               file_.string(), message));
    }
}

std::unique_ptr<SqliteSettings::Db> SqliteSettings::Db::open(const std::filesystem::path& file, Cache& cache,
                                                            std::size_t& ignored_rows, OpenFailure& failure) {
    auto store = std::make_unique<SqliteSettings::Db>();
    const std::string path = file.string();
    // SQLite takes any file shorter than a page for an empty database and
    // would write over it; only an empty file or one with the database
    // header is given to it.
    if (std::string why; !looks_like_database(file, why)) {
        failure.damaged = true;
        failure.reason = why;
        return nullptr;
    }
    int rc = sqlite3_open_v2(path.c_str(), &store->handle.db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    const auto fail = [&](int code, std::string reason) -> std::unique_ptr<SqliteSettings::Db> {
        failure.damaged = is_damage(code);
        failure.reason = std::move(reason);
        cache.clear();
        ignored_rows = 0;
        return nullptr;
    };
    if (rc != SQLITE_OK) return fail(SQLITE_CANTOPEN, describe(store->db(), rc));
    sqlite3* db = store->db();
    sqlite3_extended_result_codes(db, 1);
    // Another copy of the game holding the file: wait a little rather than fail at once.
    sqlite3_busy_timeout(db, 500);
    // Until the file has proved to be ours, closing it must not fold a log
    // left beside it into it (SQLite does so on the last close, and deletes
    // the log): a damaged file goes aside with its log as both were found.
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);

    // Nothing is written before the file has proved to be ours: a damaged
    // file is set aside exactly as it was found. While only reading, a plain
    // error from SQLite on our own fixed statements can only come from the
    // file ("unsupported file format" for one wrong header byte, say): that
    // is damage too, or the store would stay in memory on every start.
    const auto fail_reading = [&](int code) {
        return fail((code & 0xff) == SQLITE_ERROR ? SQLITE_CORRUPT : code, describe(db, code));
    };
    std::string check;
    rc = store->query_text("PRAGMA quick_check", &check);
    if (rc != SQLITE_OK) return fail_reading(rc);
    if (check != "ok") return fail(SQLITE_CORRUPT, "integrity check: " + check);
    // A header that allows reading but not writing (a newer file format)
    // would fail every save of every run; a file merely read-only on disk is
    // the user's doing and is left alone.
    if (sqlite3_db_readonly(db, "main") == 1 && ::access(path.c_str(), W_OK) == 0) {
        return fail(SQLITE_CORRUPT, "its header allows no writing");
    }

    bool table_exists = false;
    std::string shape = check_shape(db, table_exists);
    if (!shape.empty()) return fail(SQLITE_CORRUPT, shape);
    if (!table_exists) {
        // A database with other tables and none of ours is someone else's file.
        std::string objects;
        rc = store->query_text("SELECT count(*) FROM sqlite_schema", &objects);
        if (rc != SQLITE_OK) return fail_reading(rc);
        if (objects != "0") return fail(SQLITE_CORRUPT, "the settings table is missing");
    }
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);

    // WAL with synchronous=FULL: every commit appends to the log and fsyncs it
    // once, so a write is on disk when set_int returns, surviving a kill or a
    // power cut. A rollback journal needs several syncs per commit (journal,
    // database, and the folder for true power-loss safety), which is slow on
    // phone flash where writes happen during play.
    std::string mode;
    rc = store->query_text("PRAGMA journal_mode=WAL", &mode);
    if (rc != SQLITE_OK) return fail(rc, describe(db, rc));
    rc = store->query_text("PRAGMA synchronous=FULL", nullptr);
    if (rc != SQLITE_OK) return fail(rc, describe(db, rc));
    if (!table_exists) {
        rc = store->query_text("CREATE TABLE settings(key TEXT PRIMARY KEY, value INTEGER)", nullptr);
        if (rc != SQLITE_OK) return fail(rc, describe(db, rc));
    }

    sqlite3_stmt* stmt = nullptr;
    rc = sqlite3_prepare_v2(db, "SELECT key, value FROM settings", -1, &stmt, nullptr);
    if (rc != SQLITE_OK) return fail(rc, describe(db, rc));
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        // We only ever write 32-bit integers, so anything else came from
        // somewhere else. Such a value reads as unset rather than clamped: a
        // clamped value would look genuine (a saturated coin count, say) and
        // would be written back as if the player had earned it.
        const auto* key = sqlite3_column_text(stmt, 0);
        if (key == nullptr || sqlite3_column_type(stmt, 1) != SQLITE_INTEGER) {
            ++ignored_rows;
            continue;
        }
        const sqlite3_int64 v = sqlite3_column_int64(stmt, 1);
        if (v < INT32_MIN || v > INT32_MAX) {
            ++ignored_rows;
            continue;
        }
        const auto length = static_cast<std::size_t>(sqlite3_column_bytes(stmt, 0));
        cache.insert_or_assign(std::string(reinterpret_cast<const char*>(key), length),
                               static_cast<std::int32_t>(v));
    }
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE) return fail(rc, describe(db, rc));

    rc = sqlite3_prepare_v3(db,
                            "INSERT INTO settings(key, value) VALUES(?1, ?2) "
                            "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                            -1, SQLITE_PREPARE_PERSISTENT, &store->upsert, nullptr);
    if (rc != SQLITE_OK) return fail(rc, describe(db, rc));
    return store;
}

std::int32_t MemorySettings::get_int(std::string_view key) const {
    const auto it = values_.find(key);
    return it != values_.end() ? it->second : 0;
}

void MemorySettings::set_int(std::string_view key, std::int32_t value) {
    if (auto it = values_.find(key); it != values_.end()) {
        it->second = value;
    } else {
        values_.emplace(std::string(key), value);
    }
    writes_.push_back({std::string(key), value});
}

bool MemorySettings::has_key(std::string_view key) const { return values_.find(key) != values_.end(); }

}  // namespace engine
