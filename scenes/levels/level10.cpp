// Level 10: the escort with the bat, the last mission. The same road as
// level 4 with its own rules: Tom moves on at the second kill, bullies wait
// all along the road, and a last one comes to the goal.
#include <algorithm>

#include "flow/GameManager.h"
#include "flow/levelWiseObjectActive.h"
#include "platform/core/text.h"
#include "scenes/levels/escort_route.h"
#include "scenes/levels/boards.h"
#include "scenes/levels/level_context.h"
#include "scenes/ui_kit.h"
#include "scenes/world_kit.h"

namespace scenes {

using namespace engine;

void give_hero_the_bat(LevelContext& ctx);   // level08.cpp

namespace {

// Tom walks on to his next stop at the second kill, the third and the fourth.
constexpr int kKillsToMoveOn[3] = {2, 3, 4};
// Right of the middle: Tom's bar and his name take the top left under hers.
constexpr Vec2 kEscortCardAt{180, 12}, kEscortCard{560, 100};

// The line at the top of the screen: Tom stands at a stop until the bullies
// by it are down, and without a word a player waits with him, wondering why
// he will not go on. It says how many more, and on the last stretch that one
// more waits at his door. It goes with the end of the play (the dialogue or
// the popup).
class EscortBoard : public Component {
public:
    Ref<waypointHandler> stops;
    Ref<ui::Text> line;

    void update() override {
        const GameManager& gm = GameManager::Instance();
        const waypointHandler* s = stops.get();
        ui::Text* t = line.get();
        if (!s || !t) return;
        const bool moved[3] = {s->firstTime, s->secondTime, s->thirdTime};
        int next = 0;
        while (next < 3 && moved[next]) ++next;
        if (next == 3) {
            t->text = "Last stretch: one more bully waits at his door!";
            return;
        }
        const int more = std::max(kKillsToMoveOn[next] - gm.count_enemy, 1);
        t->text = cat("Knock down ", more, more == 1 ? " more bully" : " more bullies", " and Tom walks on");
    }
};

}  // namespace

void build_level10(LevelContext& ctx) {
    give_hero_the_bat(ctx);
    // fatBoys[11] is switched on when the opening story ends.
    engine::GameObject* group = ctx.objectives.fatBoys.size() > 11 ? ctx.objectives.fatBoys[11].get() : nullptr;
    if (!group) return;
    const EscortRoute route = build_escort_route(ctx, 10, *group, waypointHandler::level10);

    Engine& e = ctx.e;
    GameObject& card = level_board(e, *group, "Level10Board", "EscortCard", kEscortCardAt, kEscortCard);
    kit::label(e, card, "Objective", "Get Tom home safely", kit::at({0.5f, 0}, {0, 8}, {540, 48}), 36, kit::colour::white);
    GameObject& line = kit::label(e, card, "EscortLine", "", kit::at({0.5f, 0}, {0, 58}, {540, 34}), 26, kit::colour::cream);
    EscortBoard& board = card.add_component<EscortBoard>();
    board.stops = route.stops;
    board.line = line.get_component<ui::Text>();
}

}  // namespace scenes
