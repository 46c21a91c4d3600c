#include "promotion/PromoIcon.h"

#include "platform/services/device.h"

std::string store_page_url(std::string_view store_base_url, std::string_view bundle_id) {
    std::string url(store_base_url);
    while (!url.empty() && url.back() == '/') url.pop_back();
    url.append("/store/apps/details?id=");
    url.append(engine::url_encode_query_value(bundle_id));
    return url;
}

bool PromoIcon::CallIcon(engine::Device& device, std::string_view store_base_url) const {
    // Device::open_url refuses anything but http(s), so a bad base cannot
    // launch another handler.
    return device.open_url(store_page_url(store_base_url, bundle_id));
}
