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

// The user's data folder for this game ($XDG_DATA_HOME/schoolhero or
// ~/.local/share/schoolhero), created if missing.
std::filesystem::path user_data_dir();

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
