#pragma once
// The development log: three levels, one line per entry.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { Error, Warning, Message };

std::string_view to_string(LogLevel level);

class Log {
public:
    virtual ~Log() = default;
    virtual void write(LogLevel level, std::string_view text) = 0;

    void error(std::string_view text) { write(LogLevel::Error, text); }
    void warning(std::string_view text) { write(LogLevel::Warning, text); }
    void message(std::string_view text) { write(LogLevel::Message, text); }
};

// Writes "[error] text" lines to standard error.
class StderrLog final : public Log {
public:
    void write(LogLevel level, std::string_view text) override;
};

// Keeps every entry, for tests; optionally forwards to another log as well.
class RecordingLog final : public Log {
public:
    struct Entry {
        LogLevel level;
        std::string text;
    };
    explicit RecordingLog(Log* forward = nullptr) : forward_(forward) {}
    void write(LogLevel level, std::string_view text) override;

    const std::vector<Entry>& entries() const { return entries_; }
    // How many entries at this level contain the text.
    std::size_t count(LogLevel level, std::string_view contains = {}) const;
    void clear() { entries_.clear(); }

private:
    Log* forward_;
    std::vector<Entry> entries_;
};

}  // namespace engine
