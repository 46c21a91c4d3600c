#pragma once
// Where the shipped assets (fonts, models, pictures) are: $SCHOOLHERO_ASSETS,
// else the source tree's assets/ folder this build came from, else assets/
// next to the working directory.
#include <string>

namespace engine {

std::string asset_dir();
// asset_dir() + "/" + relative.
std::string asset_path(const std::string& relative);

}  // namespace engine
