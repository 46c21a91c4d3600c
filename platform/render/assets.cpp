/*
 * Finds the folder of game data by probing candidate places for one known file. find_asset_dir
 * does the search afresh on each call and reports the places it tried, while asset_dir runs it
 * once and keeps the answer for the rest of the process. asset_path builds on that kept answer, so
 * changing the environment variable after the first use has no effect on it.
 */
#include "platform/render/assets.h"

#include <SDL2/SDL_filesystem.h>
#include <SDL2/SDL_stdinc.h>

#include <cstdlib>
#include <filesystem>

namespace engine {

namespace {

constexpr const char* kMarker = "fonts/ComicNeue-Bold.otf";

bool holds_assets(const std::filesystem::path& dir) {
    std::error_code ec;
    // With the error code overload an unreadable path counts as not found and does not throw.
    return std::filesystem::is_regular_file(dir / kMarker, ec);
}

std::filesystem::path program_dir() {
    char* base = SDL_GetBasePath();
    if (!base) return {};
    std::filesystem::path p(base);
    // SDL allocates this string, so it must go back through SDL_free once copied.
    SDL_free(base);
    return p;
}

}  // namespace

AssetSearch find_asset_dir() {
    AssetSearch search;
    std::vector<std::filesystem::path> places;
    if (const char* env = std::getenv("SCHOOLHERO_ASSETS"); env && *env) {
        // Set on purpose: a wrong value is a mistake to report, not to paper over.
        places.emplace_back(env);
    } else {
        if (const auto bin = program_dir(); !bin.empty()) {
            places.push_back(bin / ".." / "share" / "schoolhero" / "assets");
            places.push_back(bin / "assets");
        }
        places.emplace_back(SH_ASSET_DIR);
    }
    for (const auto& p : places) {
        const std::string shown = p.lexically_normal().string();
        search.looked.push_back(shown);
        if (search.dir.empty() && holds_assets(p)) search.dir = shown;
    }
    if (!search.dir.empty()) {
        // Only the places up to the one that served are worth naming.
        while (!search.looked.empty() && search.looked.back() != search.dir) search.looked.pop_back();
    }
    return search;
}

std::string asset_dir() {
    static const std::string dir = [] {
        AssetSearch s = find_asset_dir();
        if (!s.dir.empty()) return s.dir;
        return s.looked.empty() ? std::string("assets") : s.looked.back();
    }();
    return dir;
}

std::string asset_path(const std::string& relative) {
    std::string path = asset_dir();
    path.append("/").append(relative);
    return path;
}

}  // namespace engine
