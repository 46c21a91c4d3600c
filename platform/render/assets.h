#pragma once
// Where the shipped assets (fonts, sounds, models) are. In order:
//   1. $SCHOOLHERO_ASSETS, when set (the one override, for packagers and tests);
//   2. ../share/schoolhero/assets beside the program (an installed game);
//   3. assets/ beside the program (a folder unpacked anywhere);
//   4. the source tree this build was made from (a developer's build).
// The program's folder comes from SDL_GetBasePath, not the working directory,
// so the game finds its assets whichever folder it is started from.
#include <string>
#include <vector>

namespace engine {

struct AssetSearch {
    std::string dir;                  // empty: none of the places holds the assets
    std::vector<std::string> looked;  // every place tried, in order
};
// A folder counts when it holds the game's font (every screen needs it).
AssetSearch find_asset_dir();

// The folder found (once, at first use); when none was found, the last place
// looked, so that what fails to load names a real path.
std::string asset_dir();
// asset_dir() + "/" + relative.
std::string asset_path(const std::string& relative);

}  // namespace engine
