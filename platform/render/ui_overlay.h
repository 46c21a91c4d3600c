#pragma once
// The interface on top of the 3D view: each frame the renderer asks the
// engine's UiSystem for its draw list (in window pixels) and draws it.
// Pressed buttons sink a little and disabled ones turn grey, on top of the
// tints the interface layer applies, so both read at a glance.
#include <memory>

#include "platform/render/font.h"
#include "platform/render/renderer.h"

namespace engine {

struct UiFonts {
    std::shared_ptr<Font> regular, bold;
};

// The shipped Comic Neue faces; a missing file logs one error and its text is not drawn.
UiFonts load_ui_fonts(Log& log);
void add_ui_overlay(Renderer& renderer, UiFonts fonts);

}  // namespace engine
