#pragma once
// The attract mode's script: a first start through every screen, then the
// training course and a fight played by the bots, with pictures of each
// (docs/headless.md has the commands).
#include <filesystem>
#include <string>

namespace app {

const char* attract_script();

// Where the attract mode writes its pictures and trace, emptied:
// $TMPDIR/schoolhero-attract-<uid>, private to this user (see
// engine::private_folder). A TMPDIR that is not a usable folder falls back to
// /tmp, said in `note`; empty, with the reason in `why`, when the folder
// cannot be had.
std::filesystem::path attract_folder(std::string& note, std::string& why);

}  // namespace app
