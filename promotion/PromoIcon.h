#pragma once
// One promoted app: what the promotion server says about it, completed with
// its downloaded picture.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/texture.h"
#include "platform/ui/ui.h"

namespace engine {
class Device;
}

struct PromoIcon {
    // From the server; only bundle_id, active and image_link are used.
    int id = 0;
    std::string bundle_id;
    std::string image_url;
    bool active = false;
    std::string image_link;
    std::string hit_link;
    // Filled in once the picture has arrived.
    std::shared_ptr<engine::Texture> myTexture;
    bool ready = false;
    std::optional<engine::ui::Sprite> spriteRunTime;

    // One JSON object of the list. Keys match by exact name; a missing key, or
    // one whose value has another type, leaves the field at its default. Text
    // that is not one JSON object gives a record of defaults.
    static PromoIcon CreateIconFromJSON(std::string_view jsonString);

    // Opens the app's page in the store. False when the device refused it.
    bool CallIcon(engine::Device& device, std::string_view store_base_url) const;
};

// The store's details page for a package; the identifier is percent-encoded so
// that whatever the server sends stays one query value.
std::string store_page_url(std::string_view store_base_url, std::string_view bundle_id);

// Reads the list endpoint's body: a JSON array of flat objects. A body that is
// anything else gives no records and says why in `problem`.
std::vector<PromoIcon> read_promo_list(std::string_view body, std::string& problem);
