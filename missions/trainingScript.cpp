#include "missions/trainingScript.h"

#include "flow/GameManager.h"
#include "flow/GamePlayScript.h"
#include "flow/fade_script.h"
#include "platform/core/checked.h"
#include "platform/kit/third_person_camera.h"
#include "platform/physics/physics.h"
#include "platform/ui/ui.h"

using namespace engine;

void trainingScript::operations(OperationTable& t) { t.add("setAnimFalse", &trainingScript::setAnimFalse); }

void trainingScript::set_camera_lock(bool on) {
    GameObject* rig = checked(cameraRig, *this, "cameraRig");
    if (!rig) return;
    if (auto* camera = rig->get_component_in_children<ThirdPersonCamera>(true)) camera->lockCamera = on;
}

void trainingScript::show_objective(int reached) {
    if (reached < 0 || static_cast<std::size_t>(reached) >= objectiveLines.size()) return;
    if (ui::Text* line = objective.get()) line->text = objectiveLines[static_cast<std::size_t>(reached)];
}

void trainingScript::start() {
    once = false;
    GameManager& gm = GameManager::Instance();
    if (gm.animForOnce) return;
    gm.animForOnce = true;
    if (GamePlayScript* play = GamePlayScript::Static.get()) set_active(play->convas_buttons, 0, true, *this, "convas_buttons");
    // The view is not tied to her facing here: the stick is read as seen from
    // the camera, so a tied view turned the stick's way with each turn she
    // made, and a push a little aside spun her and the view round on the
    // spot. The look is taught at the second ring; until then the view just
    // stays where it is.
    set_active(handAnim, 0, true, *this, "handAnim");
    invoke("setAnimFalse", 5);
}

void trainingScript::setAnimFalse() {
    set_active(handAnim, 0, false, *this, "handAnim");
    set_active(handAnim, 1, false, *this, "handAnim");
}

void trainingScript::on_trigger_enter(Collider& other) {
    // The hero's capsule and her fists' spheres all belong to her: only the
    // root's tag matters, and `once` makes the first of them the only one.
    if (!other.transform().root().game_object().compare_tag("Player") || once) return;
    once = true;
    start_routine(reach(), "reach");
}

Routine trainingScript::reach() {
    GameManager& gm = GameManager::Instance();
    gm.trainingCounter += 1;
    // Reaching a point is also what arms the tag pop-up of the course.
    gm.tag = true;
    if (auto* box = get_component<BoxCollider>()) box->set_enabled(false);
    // The markers are the first two children; a point may carry only one.
    for (std::size_t i = 0; i < 2; ++i)
        if (Transform* marker = transform().child(i)) engine().destroy(marker->game_object());
    if (gm.trainingCounter != 5)
        if (fade_script* fade = fade_script::Static.get()) start_routine(fade->active(), "fade");
    co_await wait(0.5);

    GamePlayScript* play = GamePlayScript::Static.get();
    auto buttons = [&](std::initializer_list<std::size_t> which) {
        if (play)
            for (std::size_t i : which) set_active(play->convas_buttons, i, true, *this, "convas_buttons");
    };
    const int reached = gm.trainingCounter;
    switch (reached) {
    case 1:
        set_active(points, 1, true, *this, "points");
        buttons({1, 2, 3});
        if (play) play->ColorChangeToOne();
        break;
    case 2:
        set_active(points, 2, true, *this, "points");
        set_active(handAnim, 1, true, *this, "handAnim");
        invoke("setAnimFalse", 5);
        set_camera_lock(false);
        buttons({4});
        if (play) play->ColorChangeToOne();
        break;
    case 3:
        set_active(points, 3, true, *this, "points");
        buttons({5});
        if (play) play->ColorChangeToOne();
        break;
    case 4:
        set_active(points, 4, true, *this, "points");
        if (play) {
            set_active(play->HUD, true, *this, "HUD");
            play->ColorChangeToOne();
        }
        break;
    case 5:
        if (play) {
            play->ColorChangeToZero();
            play->LevelWin();
        }
        break;
    default:
        break;
    }
    show_objective(reached);
}
