#pragma once
// Analytics: one custom event carrying one parameter.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Log;

class Analytics {
public:
    virtual ~Analytics() = default;
    // event: the event's name; key/value: its single parameter.
    virtual void report(std::string_view event, std::string_view key, std::string_view value) = 0;
};

// Appends one JSON object per line: {"event":"GamePlay","params":{"LevelCompleted":"3"}}
// A file that cannot be opened or written is logged once; reports are then dropped.
class FileAnalytics final : public Analytics {
public:
    FileAnalytics(std::filesystem::path file, Log& log);
    void report(std::string_view event, std::string_view key, std::string_view value) override;

private:
    std::filesystem::path file_;
    Log& log_;
    bool failed_ = false;
};

class RecordingAnalytics final : public Analytics {
public:
    struct Report {
        std::string event, key, value;
        bool operator==(const Report&) const = default;
    };
    void report(std::string_view event, std::string_view key, std::string_view value) override;
    const std::vector<Report>& reports() const { return reports_; }
    void clear() { reports_.clear(); }

private:
    std::vector<Report> reports_;
};

}  // namespace engine
