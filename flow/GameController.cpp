/*
 * Fits the shared scene to the level held in the saved settings. awake clears the counters that
 * one play builds up, start switches on the level's root and moves the player to her row in the
 * start table, and update rewrites two labels while level 7 is played. The counters live in
 * GameManager, which outlives the scene, so without the clearing in awake a replay would begin
 * with the last play's figures.
 */
#include "flow/GameController.h"
#include "platform/core/text.h"

#include <string>

#include "flow/GameManager.h"
#include "flow/fade_script.h"
#include "flow/saved_progress.h"
#include "platform/core/checked.h"
#include "platform/ui/ui.h"

using namespace engine;

// Indexed by level minus one: level 7 reads entry 6 and gets heading 0, applied as the rotation
// about y.
const GameController::Placement GameController::kStart[10] = {
    {-21.6f, -6.86f, -6.86f, 180},     // 1
    {-27.6f, -6.342f, -45.1f, 202},    // 2
    {-82.56f, -8.32f, -21.86f, 180},   // 3
    {-73.4f, -8.32f, 35.8f, 180},      // 4
    {11.75f, -5.974f, -119.63f, 180},  // 5
    {11.42f, -8.12f, -81.28f, 270},    // 6
    {-49.8f, -5.1f, -77.0f, 0},        // 7
    {18.3f, -9.795f, -79.42f, 270},    // 8
    {-82.56f, -8.32f, -21.86f, 180},   // 9: where level 3 starts
    {-73.4f, -8.32f, 35.8f, 180},      // 10: where level 4 starts
};

int GameController::current_level() const { return progress::current_level(*services().settings); }

void GameController::operations(OperationTable& t) { t.add("startFade", &GameController::startFade); }

void GameController::awake() {
    Static = self<GameController>();
    GameManager& gm = GameManager::Instance();
    gm.checkpointsCollected = 0;
    gm.innocentPeople = 0;
    gm.fingBoxCount = 0;
    gm.hitAllCheckPoints = false;
    gm.isHomewrokCollect = false;
    gm.mobileControls = false;
    gm.trainingCounter = 0;
}

void GameController::on_destroy() {
    // Another instance may have taken Static by now, so only its present holder clears it.
    if (Static.get() == this) Static = nullptr;
}

void GameController::start() { intialization(); }

void GameController::intialization() {
    activeLevels();
    const int level = current_level();
    // A level outside 1 to 10 has no row here, so the player is left where she is.
    if (level < 1 || level > 10) return;
    const Placement& p = kStart[level - 1];
    move_player(checked(player, *this, "player"), p.x, p.y, p.z, 0, p.heading, 0);
}

void GameController::activeLevels() {
    const int level = current_level();
    if (level < 1 || level > 10) return;
    // Level 3 switches on LPlay[2]; no other root is switched off.
    set_active(LPlay, static_cast<std::size_t>(level - 1), true, *this, "LPlay");
}

void GameController::move_player(GameObject* name, float pos_x, float pos_y, float pos_z, float rot_x, float rot_y,
                                 float rot_z) {
    if (!name) return;
    name->transform().set_local_position({pos_x, pos_y, pos_z});
    name->transform().set_euler_angles({rot_x, rot_y, rot_z});
}

void GameController::update() {
    if (current_level() != 7) return;
    const GameManager& gm = GameManager::Instance();
    if (ui::Text* t = checked(texts, 0, *this, "texts")) t->text = cat(gm.count_enemy, "/10");
    if (ui::Text* t = checked(texts, 1, *this, "texts")) t->text = cat(gm.innocentPeople, "/4");
}

void GameController::startFade() {
    // The fade's routine is run by this component; without a live fade_script nothing happens.
    if (fade_script* fade = fade_script::Static.get()) start_routine(fade->active(), "fade");
}
