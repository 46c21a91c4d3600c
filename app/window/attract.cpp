/*
 * Supplies what an attract run needs: a cleared output folder and the text of the script to play.
 * The folder is built under the temporary directory, handed to engine::private_folder for checking
 * and then emptied. Trouble is told in two grades: `note` when the run can go on in /tmp, `why`
 * with an empty path when it cannot.
 */
#include "app/window/attract.h"

#include <unistd.h>

#include <system_error>

#include "platform/services/services.h"

namespace app {

std::filesystem::path attract_folder(std::string& note, std::string& why) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path tmp = fs::temp_directory_path(ec);
    // A relative path would be resolved against the current directory, so the output would move
    // with the place the program was started from.
    if (ec || !tmp.is_absolute()) {
        note = "TMPDIR is not a usable folder (" + (ec ? ec.message() : std::string("not absolute")) + "); using /tmp";
        tmp = "/tmp";
    }
    // The user id keeps users of a shared /tmp apart: uid 1000 gets schoolhero-attract-1000.
    const fs::path dir = engine::private_folder(tmp / ("schoolhero-attract-" + std::to_string(::getuid())), why);
    if (dir.empty()) {
        // Puts the full path in front of the reason from private_folder, so the message names the
        // folder concerned.
        why = (tmp / ("schoolhero-attract-" + std::to_string(::getuid()))).string() + ": " + why;
        return {};
    }
    // Last run's pictures go; the folder itself stays, as it was checked.
    for (const auto& entry : fs::directory_iterator(dir, ec)) fs::remove_all(entry.path(), ec);
    // An error while clearing stays in ec and is not reported; the folder is returned all the
    // same.
    return dir;
}

const char* attract_script() {
    // The raw literal starts right after the parenthesis, so the script's first character is "#".
    // Quotes and backslashes need no escaping here, but a parenthesis followed directly by a
    // double quote would end the text early. The string is static: callers must not free it.
    return R"(# A first start, as a new player sees it, then two missions played by
# the game's own bots: the training course walked ring by ring, and the
# bullies of mission 5 fought off with the on-screen Punch.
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
tap Play
wait 1
screenshot 05-loading.png
wait 3.05
screenshot 06-loading-bar.png
wait 1
note mission 1: the training course, ring by ring
screenshot 07-training-first-ring.png
walkto TrainingPoint1 20 0.5
wait 1
screenshot 08-training-new-controls.png
walkto TrainingPoint2 20 0.5
wait 1
walkto TrainingPoint3 20 0.5
wait 1
screenshot 09-training-third-ring.png
walkto TrainingPoint4 20 0.5
wait 1
walkto TrainingPoint5 20 0.5
wait 1
screenshot 10-training-won.png
note a demo opens the missions up to the bullies' yard
set Level 5
tap NextLevel
wait 0.5
tap Mission1
wait 0.3
screenshot 11-level-selection-tick.png
tap Mission5
tap Play
wait 5
screenshot 12-bullies-story.png
tap Next
tap Start
wait 1.5
note mission 5: five bullies, fought off with Punch
fight 4 AttackButton - Story5
screenshot 13-fight.png
tap Pause
wait 1
screenshot 14-pause-popup.png
tap Resume
fight 150 AttackButton - Story5
wait 1
screenshot 15-fight-won.png
tap Next
tap Done
wait 1
screenshot 16-mission-5-won.png
quit
)";
}

}  // namespace app
