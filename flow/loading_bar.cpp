/*
 * Grows an image's clip width from a tenth at once to full after nine tenths of `seconds`: 3.6 of
 * 4.
 */
#include "flow/loading_bar.h"

#include <algorithm>

#include "platform/core/checked.h"
#include "platform/ui/ui.h"

void LoadingBarFill::update() {
    elapsed_ += time().delta;
    engine::GameObject* b = engine::checked(bar, *this, "bar");
    if (auto* img = b ? b->get_component<engine::ui::Image>() : nullptr)
        img->set_clip({0, 0, std::clamp(0.1f + elapsed_ / std::max(seconds, 0.01f), 0.0f, 1.0f), 1});
}
