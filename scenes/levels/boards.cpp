/*
 * Builds the dark, see-through cards at the top of the screen. One builder puts a card with a
 * filled-in line on a canvas the caller already has; the other makes its own canvas and returns
 * the empty card for the caller to fill. Only that second canvas watches the game's state and
 * hides itself.
 */
#include "scenes/levels/boards.h"

#include "flow/GameManager.h"
#include "scenes/ui_kit.h"

namespace scenes {

using namespace engine;

namespace {

constexpr Vec4 kCardColour{0, 0, 0, 0.45f};

// Switches its object off once the play is over, whichever way it ended.
class OffAtTheEnd : public Component {
public:
    // This only switches off, so showing the object again is up to other code.
    void update() override {
        const GameManager& gm = GameManager::Instance();
        if (gm.win || gm.gameover || gm.timeover) game_object().set_active(false);
    }
};

}  // namespace

GameObject& objective_line(Engine& e, GameObject& guide, const char* card_name, const char* label_name, const char* text) {
    GameObject& card = kit::panel(e, guide, card_name, kit::at({0.5f, 0}, {80, 20}, {700, 64}), kCardColour);
    kit::image_of(card).raycast_target = false;
    GameObject& line = kit::label(e, card, label_name, text, {}, 30, kit::colour::white);
    kit::rect_of(line).fill_parent();
    return line;
}

GameObject& level_board(Engine& e, GameObject& parent, const char* canvas_name, const char* card_name, Vec2 offset, Vec2 size) {
    GameObject& board = kit::canvas(e, canvas_name, 1);
    board.transform().set_parent(&parent.transform(), false);
    board.add_component<OffAtTheEnd>();
    return kit::panel(e, board, card_name, kit::at({0.5f, 0}, offset, size), kCardColour);
}

}  // namespace scenes
