#pragma once
// The bundle of platform services the engine hands to every component.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/services/ads.h"
#include "platform/services/analytics.h"
#include "platform/services/device.h"
#include "platform/services/http.h"
#include "platform/services/log.h"
#include "platform/services/settings.h"

namespace engine {

// Non-owning view: what the engine and components use.
struct Services {
    Log* log = nullptr;
    SettingsStore* settings = nullptr;
    Analytics* analytics = nullptr;
    Ads* ads = nullptr;
    Device* device = nullptr;
    Http* http = nullptr;
};

// The user's data folder for this game: the platform's per-user folder for
// apps ($XDG_DATA_HOME/schoolhero or ~/.local/share/schoolhero here), created
// if missing. Without a usable home, a private folder in the temporary folder
// ($TMPDIR/schoolhero-<uid>, see private_folder), named in one line of `log`;
// empty (and one error) when even that is refused.
std::filesystem::path user_data_dir(Log* log = nullptr);

// `dir` made ours alone: created 0700, or found as a real folder (not a link)
// owned by this user and closed to others. Empty, with the reason, otherwise;
// a folder found open is refused rather than changed, as it may not be ours.
std::filesystem::path private_folder(const std::filesystem::path& dir, std::string& why);

struct ServiceSettings {
    std::filesystem::path data_dir;                       // empty: user_data_dir()
    std::string package_id = "com.studio.schoolhero";
    std::string store_base_url = "https://play.google.com";   // store pages: /store/apps/details?id=...
};

// The real implementations, for the desktop build.
class DesktopServices {
public:
    DesktopServices(ServiceSettings settings, std::function<void()> on_quit);
    Services view();
    DesktopAds& ads() { return *ads_; }

private:
    StderrLog log_;
    std::unique_ptr<SqliteSettings> settings_;
    std::unique_ptr<FileAnalytics> analytics_;
    std::unique_ptr<DesktopDevice> device_;
    std::unique_ptr<DesktopAds> ads_;
    std::unique_ptr<CurlHttp> http_;
};

// Recording implementations, for tests: everything in memory, nothing leaves the process.
class RecordingServices {
public:
    RecordingServices();
    Services view();

    RecordingLog log;
    MemorySettings settings;
    RecordingAnalytics analytics;
    RecordingDevice device;
    RecordingAds ads{settings};
    FakeHttp http;
};

}  // namespace engine
