#include "platform/services/services.h"

#include <SDL.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <utility>

#include <fmt/format.h>

namespace engine {

namespace {

constexpr const char* kGameFolder = "schoolhero";

// An environment path is only trusted when absolute: a relative one would
// depend on whatever folder the game was started from.
std::filesystem::path absolute_env(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return {};
    std::filesystem::path p(value);
    return p.is_absolute() ? p : std::filesystem::path();
}

bool make_folder(const std::filesystem::path& p) {
    std::error_code ec;
    std::filesystem::create_directories(p, ec);
    return std::filesystem::is_directory(p, ec);
}

// The platform's own per-user folder for apps. SDL_GetPrefPath knows it on
// every platform; on this one it reads XDG_DATA_HOME, then HOME, as they
// stand, so it is only asked when neither can point somewhere odd (a
// relative or empty XDG_DATA_HOME would give a folder under the current one,
// or under the root).
std::filesystem::path platform_pref_path() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg != nullptr && absolute_env("XDG_DATA_HOME").empty()) {
        // Ignored, as the XDG rules say: the user's home it is.
        if (auto home = absolute_env("HOME"); !home.empty()) {
            if (auto dir = home / ".local" / "share" / kGameFolder; make_folder(dir)) return dir;
        }
        return {};
    }
    if (xdg == nullptr && absolute_env("HOME").empty()) return {};
    char* pref = SDL_GetPrefPath("", kGameFolder);
    if (pref == nullptr) return {};
    std::filesystem::path dir(pref);
    SDL_free(pref);
    dir = dir.parent_path();   // SDL ends it with a separator
    std::error_code ec;
    if (!dir.is_absolute() || !std::filesystem::is_directory(dir, ec)) return {};
    return dir;
}

}  // namespace

std::filesystem::path private_folder(const std::filesystem::path& dir, std::string& why) {
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        why = std::string("cannot create it: ") + std::strerror(errno);
        return {};
    }
    // What is there now, not what a link points at: a link or another user's
    // folder could hand our progress to someone else, or theirs to us.
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0) {
        why = std::string("cannot look at it: ") + std::strerror(errno);
        return {};
    }
    if (!S_ISDIR(st.st_mode)) {
        why = "it is not a folder";
        return {};
    }
    if (st.st_uid != ::getuid()) {
        why = "it belongs to another user";
        return {};
    }
    if ((st.st_mode & 077) != 0) {
        why = "others may use it";
        return {};
    }
    return dir;
}

std::filesystem::path user_data_dir(Log* log) {
    if (auto dir = platform_pref_path(); !dir.empty()) return dir;
    // No usable home (service accounts, sandboxes): the temporary folder, one
    // per user, private, so two accounts never share progress.
    std::error_code ec;
    std::filesystem::path tmp = std::filesystem::temp_directory_path(ec);
    if (ec || tmp.empty() || !tmp.is_absolute()) tmp = "/tmp";
    const auto dir = tmp / (std::string(kGameFolder) + "-" + std::to_string(::getuid()));
    std::string why;
    auto usable = private_folder(dir, why);
    if (log != nullptr) {
        if (!usable.empty()) {
            log->warning(fmt::format("data folder: no usable home folder; progress and settings are kept in {}",
                                     dir.string()));
        } else {
            log->error(fmt::format("data folder: no usable home folder, and {} is refused ({}); nothing is saved",
                                   dir.string(), why));
        }
    }
    return usable;
}

DesktopServices::DesktopServices(ServiceSettings settings, std::function<void()> on_quit) {
    const std::filesystem::path dir = settings.data_dir.empty() ? user_data_dir(&log_) : settings.data_dir;
    // No folder at all: nothing may land in whatever folder the game was started from.
    settings_ = std::make_unique<SqliteSettings>(dir.empty() ? dir : dir / "settings.db", log_);
    analytics_ = std::make_unique<FileAnalytics>(dir.empty() ? dir : dir / "analytics.jsonl", log_);
    device_ = std::make_unique<DesktopDevice>(std::move(settings.package_id), log_, std::move(on_quit));
    ads_ = std::make_unique<DesktopAds>(*settings_, *device_, log_, std::move(settings.store_base_url));
    http_ = std::make_unique<CurlHttp>(log_);
}

Services DesktopServices::view() {
    return {&log_, settings_.get(), analytics_.get(), ads_.get(), device_.get(), http_.get()};
}

RecordingServices::RecordingServices() = default;

Services RecordingServices::view() { return {&log, &settings, &analytics, &ads, &device, &http}; }

}  // namespace engine
