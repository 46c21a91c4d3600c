#pragma once
// The persistent key-value store: 32-bit integers by key.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Log;

class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    // 0 when the key was never written.
    virtual std::int32_t get_int(std::string_view key) const = 0;
    // Durable when it returns: a crash right after keeps the value.
    virtual void set_int(std::string_view key, std::int32_t value) = 0;
    virtual bool has_key(std::string_view key) const = 0;
    // False once values can only be kept for this run (no file, or a write failed).
    virtual bool durable() const { return true; }
    // Folds every write so far into the store's main file, so that none of
    // them depends on a write-ahead log any more. For the few writes that must
    // outlive a damaged log (saved progress); nothing to do where there is none.
    virtual void checkpoint() {}
};

// SQLite file underneath. A file that cannot be read as a store (SQLite
// refuses it, its content is damaged, or its header allows no writing) is
// moved aside with its -wal and -shm (renamed with a ".damaged" suffix), one
// error is logged, and play goes on from an empty store. A write-ahead log
// that cannot be replayed whole is copied aside (".damaged" again) and logged;
// what it holds before the damage is kept. Write failures are logged; the
// value is still kept in memory for the rest of the run. An empty path keeps
// everything in memory without a word (the caller has said why).
class SqliteSettings final : public SettingsStore {
public:
    SqliteSettings(std::filesystem::path file, Log& log);
    ~SqliteSettings() override;
    SqliteSettings(const SqliteSettings&) = delete;
    SqliteSettings& operator=(const SqliteSettings&) = delete;

    std::int32_t get_int(std::string_view key) const override;
    void set_int(std::string_view key, std::int32_t value) override;
    bool has_key(std::string_view key) const override;
    bool durable() const override;
    void checkpoint() override;

    const std::filesystem::path& file() const { return file_; }

private:
    struct Db;
    std::filesystem::path file_;
    Log& log_;
    std::unique_ptr<Db> db_;
    std::map<std::string, std::int32_t, std::less<>> cache_;
};

// In memory, for tests and headless runs; records every write in order.
class MemorySettings final : public SettingsStore {
public:
    struct Write {
        std::string key;
        std::int32_t value;
    };
    std::int32_t get_int(std::string_view key) const override;
    void set_int(std::string_view key, std::int32_t value) override;
    bool has_key(std::string_view key) const override;
    // Stands in for a store on disk unless a test says it cannot write.
    bool durable() const override { return durable_; }
    void set_durable(bool on) { durable_ = on; }
    void checkpoint() override { checkpointed_ = writes_.size(); }

    const std::vector<Write>& writes() const { return writes_; }
    // How many of writes() came before the last checkpoint.
    std::size_t checkpointed() const { return checkpointed_; }
    const std::map<std::string, std::int32_t, std::less<>>& values() const { return values_; }

private:
    std::map<std::string, std::int32_t, std::less<>> values_;
    std::vector<Write> writes_;
    bool durable_ = true;
    std::size_t checkpointed_ = 0;
};

}  // namespace engine
