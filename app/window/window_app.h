#pragma once
// The game in a window: 1280×720, resizable, landscape; F11 or Alt+Enter for
// fullscreen, F12 for a screenshot; vsync; it sleeps while minimised and
// holds its sound while another window has the focus.
#include <string>

namespace app {

struct WindowRun {
    int exit_code = 0;
    bool opened = false;     // false: no window could be made (`why` says why)
    std::string why;
};

// `first_scene`: the scene to open with, by name (empty: the main menu).
WindowRun run_window(const std::string& first_scene = {});

}  // namespace app
