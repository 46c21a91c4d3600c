/*
 * Compares each mission's number with the highest unlocked level once, at start, and shows its
 * lock and dims its face accordingly.
 */
#include "flow/mission_locks.h"

#include "flow/saved_progress.h"
#include "platform/core/checked.h"
#include "platform/ui/ui.h"

using namespace engine;

void MissionLockMarks::start() {
    const int unlocked = progress::unlocked_level(*services().settings);
    for (std::size_t i = 0; i < locks.size(); ++i) {
        // Entry 0 is mission 1: with level 3 unlocked, entries 0 to 2 are open.
        const bool locked = static_cast<int>(i) + 1 > unlocked;
        if (GameObject* lock = checked(locks, i, *this, "locks")) lock->set_active(locked);
        if (i < faces.size())
            if (GameObject* face = faces[i].get())
                if (auto* img = face->get_component<ui::Image>()) img->color.w = locked ? 0.55f : 1.0f;
    }
}
