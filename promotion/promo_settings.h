#pragma once
// Where the more-games panel looks for its list and sends a tapped icon. The
// scene builders copy these into each ServerIconAD they make, so a build for
// another server (or a test's own) changes them in one place.
#include <string>

#include "platform/core/engine.h"

struct PromoSettings : engine::EngineSystem {
    explicit PromoSettings(engine::Engine&) {}
    std::string list_url = "https://promo.studio.example/api/apps";
    // The same store as the ads' rate action (ServiceSettings::store_base_url).
    std::string store_base_url = "https://play.google.com";
};
