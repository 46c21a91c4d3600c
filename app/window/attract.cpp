#include "app/window/attract.h"

namespace app {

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
