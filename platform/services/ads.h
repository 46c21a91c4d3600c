#pragma once
// Advertising: initialisation after consent, banner, interstitial, rate.
#include <string>
#include <vector>

namespace engine {

class SettingsStore;
class Device;
class Log;

// The stored answer of the privacy panel: kConsentAccepted or kConsentDeclined;
// absent until the player answers. "ConsentSet" only says the panel was shown.
inline constexpr const char* kConsentAnswerKey = "ConsentAnswer";
inline constexpr int kConsentAccepted = 1;
inline constexpr int kConsentDeclined = 2;

enum class AdRequest { Initialize, ShowBanner, HideBanner, ShowInterstitial, Rate };
const char* to_string(AdRequest r);

class Ads {
public:
    virtual ~Ads() = default;
    // Reads the player's answer itself (kConsentAnswerKey): ads are personalised
    // only after Accept. No answer yet, Decline, or an install from before the
    // answer was kept apart all ask for non-personalised ads.
    virtual void initialize() = 0;
    virtual void show_banner() = 0;
    virtual void hide_banner() = 0;
    virtual void show_interstitial() = 0;
    // Opens the game's own page in the store.
    virtual void rate() = 0;
};

// Shared bookkeeping of both implementations: every request in order, with
// whether it asked for personalised ads.
class AdLedger {
public:
    struct Entry {
        AdRequest request;
        bool personalised;
        bool operator==(const Entry&) const = default;
    };
    const std::vector<Entry>& requests() const { return requests_; }
    bool banner_visible() const { return banner_visible_; }
    bool initialized() const { return initialized_; }

protected:
    void record(AdRequest r, bool personalised);
    std::vector<Entry> requests_;
    bool banner_visible_ = false;
    bool initialized_ = false;
};

// Desktop stand-in for the ad network: records each request and keeps the
// state of a clearly labelled placeholder (banner strip; interstitial card that
// closes itself after a moment) for the renderer to draw.
class DesktopAds final : public Ads, public AdLedger {
public:
    DesktopAds(SettingsStore& settings, Device& device, Log& log, std::string store_base_url);
    void initialize() override;
    void show_banner() override;
    void hide_banner() override;
    void show_interstitial() override;
    void rate() override;

    // Real seconds the placeholder interstitial stays up.
    static constexpr double interstitial_seconds = 0.75;
    // Advance the placeholder's clock (real time); the interstitial closes by itself.
    void tick(double real_dt);
    bool interstitial_visible() const { return interstitial_left_ > 0; }

private:
    bool personalised() const;
    SettingsStore& settings_;
    Device& device_;
    Log& log_;
    std::string store_base_url_;
    double interstitial_left_ = 0;
};

class RecordingAds final : public Ads, public AdLedger {
public:
    explicit RecordingAds(SettingsStore& settings) : settings_(settings) {}
    void initialize() override;
    void show_banner() override;
    void hide_banner() override;
    void show_interstitial() override;
    void rate() override;

private:
    bool personalised() const;
    SettingsStore& settings_;
};

}  // namespace engine
