#include "platform/services/ads.h"

#include <utility>

#include <fmt/format.h>

#include "platform/services/device.h"
#include "platform/services/log.h"
#include "platform/services/settings.h"

namespace engine {

namespace {

// Consent is read at each request, not cached: the player can change it in the
// settings between two requests. "ConsentSet" is not consent: it is written
// when the panel is first shown, before any answer.
bool consent_given(const SettingsStore& settings) { return settings.get_int(kConsentAnswerKey) == kConsentAccepted; }

}  // namespace

const char* to_string(AdRequest r) {
    switch (r) {
    case AdRequest::Initialize: return "initialize";
    case AdRequest::ShowBanner: return "show banner";
    case AdRequest::HideBanner: return "hide banner";
    case AdRequest::ShowInterstitial: return "show interstitial";
    case AdRequest::Rate: return "rate";
    }
    return "unknown";
}

void AdLedger::record(AdRequest r, bool personalised) { requests_.push_back({r, personalised}); }

DesktopAds::DesktopAds(SettingsStore& settings, Device& device, Log& log, std::string store_base_url)
    : settings_(settings), device_(device), log_(log), store_base_url_(std::move(store_base_url)) {
    while (!store_base_url_.empty() && store_base_url_.back() == '/') store_base_url_.pop_back();
}

bool DesktopAds::personalised() const { return consent_given(settings_); }

void DesktopAds::initialize() {
    const bool p = personalised();
    record(AdRequest::Initialize, p);
    initialized_ = true;
    log_.message(fmt::format("ads: initialize (placeholder, {})", p ? "personalised" : "not personalised"));
}

void DesktopAds::show_banner() {
    record(AdRequest::ShowBanner, personalised());
    banner_visible_ = true;
    log_.message("ads: banner shown (placeholder)");
}

void DesktopAds::hide_banner() {
    record(AdRequest::HideBanner, personalised());
    banner_visible_ = false;
    log_.message("ads: banner hidden (placeholder)");
}

void DesktopAds::show_interstitial() {
    record(AdRequest::ShowInterstitial, personalised());
    // Only starts the placeholder's clock; the game keeps running underneath.
    interstitial_left_ = interstitial_seconds;
    log_.message("ads: interstitial (placeholder)");
}

void DesktopAds::tick(double real_dt) {
    // A negative or NaN step (clock hiccup) must not keep the card up forever.
    if (!(real_dt > 0)) return;
    interstitial_left_ -= real_dt;
    if (interstitial_left_ < 0) interstitial_left_ = 0;
}

void DesktopAds::rate() {
    record(AdRequest::Rate, personalised());
    const std::string url =
        store_base_url_ + "/store/apps/details?id=" + url_encode_query_value(device_.package_id());
    log_.message(fmt::format("ads: rate, opening {}", url));
    device_.open_url(url);
}

bool RecordingAds::personalised() const { return consent_given(settings_); }

void RecordingAds::initialize() {
    record(AdRequest::Initialize, personalised());
    initialized_ = true;
}

void RecordingAds::show_banner() {
    record(AdRequest::ShowBanner, personalised());
    banner_visible_ = true;
}

void RecordingAds::hide_banner() {
    record(AdRequest::HideBanner, personalised());
    banner_visible_ = false;
}

void RecordingAds::show_interstitial() { record(AdRequest::ShowInterstitial, personalised()); }

void RecordingAds::rate() { record(AdRequest::Rate, personalised()); }

}  // namespace engine
