// Level 3: walk into the classroom; the alphabet game is its lesson (miniGames[0]).
#include "flow/levelWiseObjectActive.h"
#include "scenes/classroom.h"
#include "scenes/levels/boards.h"
#include "scenes/levels/level_context.h"
#include "scenes/ui_kit.h"

namespace scenes {

using namespace engine;

namespace {

constexpr const char* kObjectiveLine = "Walk into your classroom for the English lesson";

// The line stands until the lesson's board comes up. The board lies on a
// canvas under this one, so the line would be drawn over its heading; and
// once the lesson has begun, the walk it asks for is done.
class ClassLine : public Component {
public:
    Ref<GameObject> card;
    Ref<GameObject> lesson;

    void update() override {
        const GameObject* board = lesson.get();
        if (board && board->active_in_hierarchy()) begun = true;
        if (GameObject* c = card.get(); c && begun && c->active_self()) c->set_active(false);
    }

private:
    bool begun = false;
};

}  // namespace

void build_level03(LevelContext& ctx) {
    Engine& e = ctx.e;
    GameObject& root = ctx.root_of(3);
    classroom::give_hero_collector(ctx);
    classroom::build_class_door(ctx, root);
    classroom::build_story_book(e, root);
    GameObject& lesson = classroom::build_alphabet_game(e);
    ctx.objectives.miniGames.push_back(lesson.ref());

    // What to do, over the play and clear of the bars and the pause; it takes
    // no fingers, so a drag there still turns the view.
    GameObject& guide = kit::canvas(e, "Level3Guide", 2);
    guide.transform().set_parent(&root.transform(), false);
    GameObject& objective = objective_line(e, guide, "ClassLineCard", "ClassLine", kObjectiveLine);
    GameObject& card = objective.transform().parent()->game_object();
    ClassLine& watch = guide.add_component<ClassLine>();
    watch.card = card.ref();
    watch.lesson = lesson.ref();
}

}  // namespace scenes
