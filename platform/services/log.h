#pragma once
// The development log: three levels, one line per entry.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { Error, Warning, Message };

std::string_view to_string(LogLevel level);

// Text as it may go into a log line: valid UTF-8 is kept; bytes that are not
// (from a damaged file or a hostile server), line breaks and other control
// characters become \xNN, so an entry is always one readable line.
std::string printable(std::string_view text);

class Log {
public:
    virtual ~Log() = default;
    // Receives printable text when called through the three below.
    virtual void write(LogLevel level, std::string_view text) = 0;

    void error(std::string_view text) { write(LogLevel::Error, printable(text)); }
    void warning(std::string_view text) { write(LogLevel::Warning, printable(text)); }
    void message(std::string_view text) { write(LogLevel::Message, printable(text)); }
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
