#include "platform/services/log.h"

#include <cstdio>
#include <string>

namespace engine {

std::string_view to_string(LogLevel level) {
    switch (level) {
    case LogLevel::Error: return "error";
    case LogLevel::Warning: return "warning";
    case LogLevel::Message: return "message";
    }
    return "message";
}

void StderrLog::write(LogLevel level, std::string_view text) {
    // One fwrite per entry so lines from other threads never interleave mid-line.
    std::string line;
    line.reserve(text.size() + 12);
    line += '[';
    line += to_string(level);
    line += "] ";
    line += text;
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
}

void RecordingLog::write(LogLevel level, std::string_view text) {
    entries_.push_back({level, std::string(text)});
    if (forward_ != nullptr) forward_->write(level, text);
}

std::size_t RecordingLog::count(LogLevel level, std::string_view contains) const {
    std::size_t n = 0;
    for (const Entry& e : entries_) {
        if (e.level == level && e.text.find(contains) != std::string::npos) ++n;
    }
    return n;
}

}  // namespace engine
