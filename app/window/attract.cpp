#include "app/window/attract.h"

#include <unistd.h>

#include <system_error>

#include "platform/services/services.h"

namespace app {

std::filesystem::path attract_folder(std::string& note, std::string& why) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path tmp = fs::temp_directory_path(ec);
    if (ec || !tmp.is_absolute()) {
        note = "TMPDIR is not a usable folder (" + (ec ? ec.message() : std::string("not absolute")) + "); using /tmp";
        tmp = "/tmp";
    }
    const fs::path dir = engine::private_folder(tmp / ("schoolhero-attract-" + std::to_string(::getuid())), why);
    if (dir.empty()) {
        why = (tmp / ("schoolhero-attract-" + std::to_string(::getuid()))).string() + ": " + why;
        return {};
    }
    // Last run's pictures go; the folder itself stays, as it was checked.
    for (const auto& entry : fs::directory_iterator(dir, ec)) fs::remove_all(entry.path(), ec);
    return dir;
}

const char* attract_script() {
    return R"(# A first start, as a new player sees it.
set Level 3
wait 1
screenshot 01-main-menu-consent.png
tap Accept
wait 0.5
screenshot 02-main-menu.png
tap Exit
wait 2.2
screenshot 03-exit-dialog.png
tap No
wait 1.2
tap Play
wait 1
screenshot 04-level-selection.png
tap Mission2
wait 0.3
screenshot 05-level-selection-mission-2.png
tap Mission1
wait 0.3
screenshot 06-level-selection-tick.png
tap Play
wait 1
screenshot 07-loading.png
wait 3.05
screenshot 08-loading-bar.png
wait 3
screenshot 09-gameplay.png
wait 3
screenshot 10-gameplay.png
tap Pause
wait 1
screenshot 11-pause-popup.png
quit
)";
}

}  // namespace app
