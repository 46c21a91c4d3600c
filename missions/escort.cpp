#include "missions/escort.h"

#include "flow/GameManager.h"
#include "flow/levelWiseObjectActive.h"
#include "platform/core/checked.h"
#include "platform/kit/character.h"
#include "platform/kit/enemy_ai.h"
#include "platform/physics/physics.h"

using namespace engine;

// --- The goal zone ------------------------------------------------------------------

void escortStoryScript::start() { once = false; }

namespace {
bool down(GameObject* character) {
    Character* c = character ? character->get_component<Character>() : nullptr;
    return c && (c->isDead || c->currentHealth <= 0);
}
}  // namespace

void escortStoryScript::on_trigger_enter(Collider& other) {
    if (!other.game_object().compare_tag("CompanionAI") || once) return;
    GameManager& gm = GameManager::Instance();
    // A play already being lost stays lost: its failure is on its way, and a
    // win raised now would swallow the popup that lets the player out.
    if (gm.gameover || down(&other.body_object()) || down(engine().find_with_tag("Player"))) return;
    once = true;
    gm.win = true;
    // The bullies run off as he reaches safety: nobody can fall during the
    // closing dialogue, so its last page always ends on the win popup.
    for (GameObject* enemy : engine().find_all_with_tag("Enemy")) enemy->set_active(false);
    for (GameObject* bullet : engine().find_all_with_tag("enemyBullet")) engine().destroy(*bullet);
    set_active(Anim, true, *this, "Anim");
    if (levelWiseObjectActive* objectives = levelWiseObjectActive::Static.get()) objectives->saveEscort();
}

// --- The stop advancer ----------------------------------------------------------------

void waypointHandler::stop_at(std::size_t position) {
    GameObject* stop = checked(stopPoint, *this, "stopPoint");
    GameObject* at = checked(positions, position, *this, "positions");
    if (stop && at) stop->transform().set_local_position(at->transform().local_position());
}

void waypointHandler::bring_in(std::size_t enemy, bool chase) {
    GameObject* e = checked(enemies, enemy, *this, "enemies");
    if (!e) return;
    e->set_active(true);
    if (chase)
        if (auto* ai = e->get_component<EnemyAI>()) ai->set_chase(true);
}

void waypointHandler::start() {
    GameManager::Instance().count_enemy = 0;
    firstTime = secondTime = thirdTime = false;
    stop_at(0);
    bring_in(0, false);
}

void waypointHandler::update() {
    const int kills = GameManager::Instance().count_enemy;
    // Equality on the first two stages: two kills in one frame skip a stage.
    if (lvl == level4) {
        if (kills == 1 && !firstTime) {
            firstTime = true;
            stop_at(1);
            bring_in(1, true);
        }
        if (kills == 2 && !secondTime) {
            secondTime = true;
            stop_at(2);
            bring_in(2, true);
        }
        if (kills >= 3 && !thirdTime) {
            thirdTime = true;
            stop_at(3);
            bring_in(3, false);
        }
    } else if (lvl == level10) {
        if (kills == 2 && !firstTime) {
            firstTime = true;
            stop_at(1);
        }
        if (kills == 3 && !secondTime) {
            secondTime = true;
            stop_at(2);
        }
        if (kills >= 4 && !thirdTime) {
            thirdTime = true;
            stop_at(3);
            bring_in(4, false);
        }
    }
}
