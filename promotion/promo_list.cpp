// The promotion list comes from a server we do not control: it is read as
// untrusted text. No exceptions, every value's type checked, nesting kept
// shallow (anything deeper than a flat object is dropped while parsing).
#include <climits>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "promotion/PromoIcon.h"

namespace {

using nlohmann::json;

// Depth 0 is the list, 1 an entry, 2 an entry's values: a container any deeper
// can only be a value we ignore, so it is never built.
constexpr int kDeepestContainer = 1;

json parse_shallow(std::string_view text) {
    const json::parser_callback_t keep_shallow = [](int depth, json::parse_event_t event, json&) {
        if (event == json::parse_event_t::object_start || event == json::parse_event_t::array_start)
            return depth <= kDeepestContainer;
        return true;
    };
    return json::parse(text.begin(), text.end(), keep_shallow, false);
}

void read_text(const json& object, const char* key, std::string& out) {
    const auto it = object.find(key);
    if (it != object.end() && it->is_string()) out = it->get_ref<const std::string&>();
}

PromoIcon from_object(const json& object) {
    PromoIcon icon;
    if (const auto it = object.find("id"); it != object.end()) {
        if (it->is_number_unsigned()) {
            const auto v = it->get<std::uint64_t>();
            if (v <= INT_MAX) icon.id = static_cast<int>(v);
        } else if (it->is_number_integer()) {
            const auto v = it->get<std::int64_t>();
            if (v >= INT_MIN && v <= INT_MAX) icon.id = static_cast<int>(v);
        }
    }
    read_text(object, "bundle_id", icon.bundle_id);
    read_text(object, "image_url", icon.image_url);
    if (const auto it = object.find("active"); it != object.end() && it->is_boolean()) icon.active = it->get<bool>();
    read_text(object, "image_link", icon.image_link);
    read_text(object, "hit_link", icon.hit_link);
    return icon;
}

}  // namespace

PromoIcon PromoIcon::CreateIconFromJSON(std::string_view jsonString) {
    const json parsed = parse_shallow(jsonString);
    if (parsed.is_discarded() || !parsed.is_object()) return {};
    return from_object(parsed);
}

std::vector<PromoIcon> read_promo_list(std::string_view body, std::string& problem) {
    problem.clear();
    const json parsed = parse_shallow(body);
    if (parsed.is_discarded()) {
        problem = "not JSON";
        return {};
    }
    if (!parsed.is_array()) {
        problem = "not a JSON array";
        return {};
    }
    std::vector<PromoIcon> icons;
    icons.reserve(parsed.size());
    for (std::size_t i = 0; i < parsed.size(); ++i) {
        const json& entry = parsed[i];
        if (!entry.is_object()) {
            problem = "entry " + std::to_string(i) + " is not an object";
            return {};
        }
        icons.push_back(from_object(entry));
    }
    return icons;
}
