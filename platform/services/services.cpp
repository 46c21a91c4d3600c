#include "platform/services/services.h"

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <system_error>
#include <utility>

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

}  // namespace

std::filesystem::path user_data_dir() {
    if (auto xdg = absolute_env("XDG_DATA_HOME"); !xdg.empty()) {
        if (auto dir = xdg / kGameFolder; make_folder(dir)) return dir;
    }
    if (auto home = absolute_env("HOME"); !home.empty()) {
        if (auto dir = home / ".local" / "share" / kGameFolder; make_folder(dir)) return dir;
    }
    // No usable home (service accounts, sandboxes): the temporary folder, one
    // per user so two accounts never share settings.
    std::error_code ec;
    std::filesystem::path tmp = std::filesystem::temp_directory_path(ec);
    if (ec || tmp.empty()) tmp = "/tmp";
    auto dir = tmp / (std::string(kGameFolder) + "-" + std::to_string(getuid()));
    make_folder(dir);
    return dir;
}

DesktopServices::DesktopServices(ServiceSettings settings, std::function<void()> on_quit) {
    const std::filesystem::path dir = settings.data_dir.empty() ? user_data_dir() : settings.data_dir;
    settings_ = std::make_unique<SqliteSettings>(dir / "settings.db", log_);
    analytics_ = std::make_unique<FileAnalytics>(dir / "analytics.jsonl", log_);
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
