#include "platform/render/assets.h"

#include <cstdlib>
#include <filesystem>

namespace engine {

std::string asset_dir() {
    if (const char* env = std::getenv("SCHOOLHERO_ASSETS"); env && *env) return env;
    std::error_code ec;
    if (std::filesystem::is_directory(SH_ASSET_DIR, ec)) return SH_ASSET_DIR;
    return "assets";
}

std::string asset_path(const std::string& relative) {
    std::string path = asset_dir();
    path.append("/").append(relative);
    return path;
}

}  // namespace engine
