#pragma once
// Whether the player is with the game: the window's focus, minimising, and a
// phone sending the app to the background all come here. The game polls it;
// `departures` counts every time the player went away, so a frame that missed
// a short absence (gone and back between two frames) still sees it.
#include <cstdint>

#include "platform/core/engine.h"

namespace engine {

class AppFocus : public EngineSystem {
public:
    explicit AppFocus(Engine&) {}

    void lost() {
        if (has_focus_) ++departures_;
        has_focus_ = false;
    }
    void regained() { has_focus_ = true; }
    bool has_focus() const { return has_focus_; }
    std::uint32_t departures() const { return departures_; }

private:
    bool has_focus_ = true;
    std::uint32_t departures_ = 0;
};

}  // namespace engine
