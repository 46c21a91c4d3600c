/*
 * Runs one shared ledger test against both DesktopAds and RecordingAds, then checks behaviour
 * tested on DesktopAds alone: closing an interstitial by time, opening the store page and logging.
 * Each fixture owns the settings, device and log that its ads object is built from, so a test can
 * change a setting between calls and read back what the object did to the same device and log.
 * Time is passed in through tick, so no test has to sleep.
 */
#include "platform/services/ads.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "platform/services/device.h"
#include "platform/services/log.h"
#include "platform/services/settings.h"

namespace engine {
namespace {

struct Parts {
    MemorySettings settings;
    // The space, & and = would break a query string if left raw, which the store page test relies
    // on.
    RecordingDevice device{"com.studio.school hero&x=1"};
    RecordingLog log;
};

// The unnamed pointer only selects the overload, letting the typed fixture build either class with
// one call although their constructors take different arguments.
std::unique_ptr<DesktopAds> make(Parts& p, DesktopAds*) {
    return std::make_unique<DesktopAds>(p.settings, p.device, p.log, "https://store.test/");
}
std::unique_ptr<RecordingAds> make(Parts& p, RecordingAds*) { return std::make_unique<RecordingAds>(p.settings); }

template <class T>
class AdsLedgerTest : public ::testing::Test {
protected:
    Parts parts;
    // Must stay below parts: members are built in order and destroyed in reverse, so the ads
    // object never outlives what it was built from.
    std::unique_ptr<T> ads = make(parts, static_cast<T*>(nullptr));
};

using Implementations = ::testing::Types<DesktopAds, RecordingAds>;
TYPED_TEST_SUITE(AdsLedgerTest, Implementations);

TYPED_TEST(AdsLedgerTest, RecordsEveryRequestWithConsentReadAtThatMoment) {
    auto& ad = *this->ads;
    auto& settings = this->parts.settings;
    EXPECT_FALSE(ad.initialized());
    ad.initialize();   // never asked: not personalised
    settings.set_int("ConsentAnswer", kConsentAccepted);
    ad.show_banner();
    EXPECT_TRUE(ad.banner_visible());
    // The answer flips between calls, so consent remembered from an earlier request would put the
    // wrong flag in the ledger.
    settings.set_int("ConsentAnswer", kConsentDeclined);
    ad.hide_banner();
    EXPECT_FALSE(ad.banner_visible());
    settings.set_int("ConsentAnswer", kConsentAccepted);
    ad.show_interstitial();
    settings.set_int("ConsentAnswer", 0);
    settings.set_int("ConsentSet", 1);   // the panel was shown: that is no answer
    ad.rate();

    EXPECT_TRUE(ad.initialized());
    const std::vector<AdLedger::Entry> expected = {
        {AdRequest::Initialize, false},      {AdRequest::ShowBanner, true}, {AdRequest::HideBanner, false},
        {AdRequest::ShowInterstitial, true}, {AdRequest::Rate, false},
    };
    EXPECT_EQ(ad.requests(), expected);
}

class DesktopAdsTest : public ::testing::Test {
protected:
    Parts parts;
    DesktopAds ads{parts.settings, parts.device, parts.log, "https://store.test/"};
};

TEST_F(DesktopAdsTest, InterstitialClosesByItselfAfterItsRealTime) {
    ads.tick(1.0);   // nothing showing: nothing to close
    EXPECT_FALSE(ads.interstitial_visible());
    ads.show_interstitial();
    EXPECT_TRUE(ads.interstitial_visible()) << "shown at once; the call does not wait";
    // Two ticks of 0.6 reach 1.2 times the duration, so only the second may close it. The negative
    // and NaN ticks between them must leave the clock alone; a NaN added to it would make later
    // comparisons false.
    ads.tick(DesktopAds::interstitial_seconds * 0.6);
    for (double bad : {-10.0, std::numeric_limits<double>::quiet_NaN()}) ads.tick(bad);
    EXPECT_TRUE(ads.interstitial_visible());
    ads.tick(DesktopAds::interstitial_seconds * 0.6);
    EXPECT_FALSE(ads.interstitial_visible());
    ads.show_interstitial();
    EXPECT_TRUE(ads.interstitial_visible()) << "a second one starts its own clock";
    ads.tick(std::numeric_limits<double>::infinity());
    EXPECT_FALSE(ads.interstitial_visible());
}

TEST_F(DesktopAdsTest, RateOpensTheStorePageWithTheEncodedPackageId) {
    ads.rate();
    EXPECT_EQ(parts.device.opened_urls,
              std::vector<std::string>{"https://store.test/store/apps/details?id=com.studio.school%20hero%26x%3D1"});
}

TEST_F(DesktopAdsTest, EachRequestIsLogged) {
    ads.initialize();
    ads.show_banner();
    ads.hide_banner();
    ads.show_interstitial();
    ads.rate();
    // An exact count, so a request that logs twice or not at all fails.
    EXPECT_EQ(parts.log.count(LogLevel::Message, "ads:"), 5u);
    EXPECT_EQ(parts.log.count(LogLevel::Message, "interstitial (placeholder)"), 1u);
}

}  // namespace
}  // namespace engine
