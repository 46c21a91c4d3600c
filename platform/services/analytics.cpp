#include "platform/services/analytics.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "platform/services/log.h"

namespace engine {

FileAnalytics::FileAnalytics(std::filesystem::path file, Log& log) : file_(std::move(file)), log_(log) {
    if (!file_.has_parent_path()) return;
    std::error_code ec;
    std::filesystem::create_directories(file_.parent_path(), ec);
    if (ec) {
        failed_ = true;
        log_.error(fmt::format("analytics: cannot create the folder of {} ({}); reports are dropped",
                               file_.string(), ec.message()));
    }
}

void FileAnalytics::report(std::string_view event, std::string_view key, std::string_view value) {
    if (failed_) return;
    nlohmann::ordered_json line;
    line["event"] = std::string(event);
    line["params"] = nlohmann::ordered_json::object();
    line["params"][std::string(key)] = std::string(value);
    // Names and values may come from anywhere (level titles, user input); bytes
    // that are not UTF-8 become U+FFFD instead of throwing from dump().
    std::string text = line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    text += '\n';

    // Opened per report, in append mode, and closed again: each line reaches
    // the system before report() returns, and a file moved away by a log
    // collector is simply started again.
    std::FILE* f = std::fopen(file_.c_str(), "ab");
    bool ok = f != nullptr;
    int err = errno;
    if (ok) {
        ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
        ok = std::fflush(f) == 0 && ok;
        err = errno;
        ok = std::fclose(f) == 0 && ok;
    }
    if (!ok) {
        failed_ = true;
        log_.error(fmt::format("analytics: cannot write {} ({}); reports are dropped", file_.string(),
                               std::strerror(err)));
    }
}

void RecordingAnalytics::report(std::string_view event, std::string_view key, std::string_view value) {
    reports_.push_back({std::string(event), std::string(key), std::string(value)});
}

}  // namespace engine
