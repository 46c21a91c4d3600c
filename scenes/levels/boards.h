#pragma once
// What the levels put at the top of the screen: the line that says what to
// do now, and the boards that count how the play stands.
#include "platform/core/engine.h"

namespace scenes {

// The objective line on `guide` (a level's canvas): a dark card at the top,
// clear of the health bars on the left and the pause on the right, that takes
// no fingers, so a drag on it still turns the view. Returns its label.
engine::GameObject& objective_line(engine::Engine& e, engine::GameObject& guide, const char* card_name, const char* label_name,
                                   const char* text);

// A level's board at the top of the screen: a canvas `canvas_name` under
// `parent`, and on it a dark card `card_name` (returned) at `offset` from the
// top middle. The board goes when the play ends, won or lost: the counts it
// shows are reset as the play ends, and the popup says how it went.
engine::GameObject& level_board(engine::Engine& e, engine::GameObject& parent, const char* canvas_name, const char* card_name,
                                engine::Vec2 offset, engine::Vec2 size);

}  // namespace scenes
