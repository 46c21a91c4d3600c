#pragma once
// The first way the game read the promotion list: cut the body at every "}",
// drop the character before each object, read each piece as one object. It
// is kept here as the yardstick for the JSON reader: on every list it reads
// correctly, the reader must give the same records.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "promotion/PromoIcon.h"

namespace test {

// Null where the cutting rule fails (a piece that is not one JSON object).
inline std::optional<std::vector<PromoIcon>> cut_list(std::string_view body) {
    std::vector<PromoIcon> out;
    std::size_t start = 0;
    for (std::size_t close = body.find('}'); close != std::string_view::npos; close = body.find('}', start)) {
        const std::string_view piece = body.substr(start, close - start);
        if (piece.empty()) return std::nullopt;
        std::string object(piece.substr(1));
        object.push_back('}');
        const nlohmann::json parsed = nlohmann::json::parse(object, nullptr, false);
        if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
        out.push_back(PromoIcon::CreateIconFromJSON(object));
        start = close + 1;
    }
    return out;
}

// Whether the body is a list as the server documents it: a JSON array of objects.
inline bool is_list_of_objects(std::string_view body) {
    const nlohmann::json parsed = nlohmann::json::parse(body, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_array()) return false;
    for (const auto& e : parsed)
        if (!e.is_object()) return false;
    return true;
}

inline bool same_server_fields(const PromoIcon& a, const PromoIcon& b) {
    return a.id == b.id && a.bundle_id == b.bundle_id && a.image_url == b.image_url && a.active == b.active &&
           a.image_link == b.image_link && a.hit_link == b.hit_link;
}

inline bool same_records(const std::vector<PromoIcon>& a, const std::vector<PromoIcon>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!same_server_fields(a[i], b[i])) return false;
    return true;
}

}  // namespace test

namespace test {

// What must hold for the list reader on any body at all: empty when it does,
// else what broke. Shared by the fuzz target and the corpus replay.
inline std::string check_list_reader(std::string_view body) {
    std::string problem;
    const std::vector<PromoIcon> icons = read_promo_list(body, problem);
    if (!problem.empty() && !icons.empty()) return "refused the body yet gave records";
    if (is_list_of_objects(body)) {
        if (!problem.empty()) return "refused a list of objects: " + problem;
        const auto cut = cut_list(body);
        if (cut && !same_records(icons, *cut)) return "disagrees with the cutting rule";
    } else if (problem.empty()) {
        return "accepted a body that is not a list of objects";
    }
    (void)PromoIcon::CreateIconFromJSON(body);
    return {};
}

}  // namespace test
