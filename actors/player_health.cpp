/*
 * Takes 4 health for each object tagged enemyBullet that hits the hero, and asks for the level to
 * fail when her health is gone. The health itself lives in the Character on the same object: start
 * hands it the recovery settings, and update watches it through getHealth.
 */
#include "actors/player_health.h"

#include "flow/GamePlayScript.h"
#include "platform/kit/character.h"
#include "platform/physics/physics.h"

using namespace engine;

void player_health::start() {
    once = false;
    if (auto* c = get_component<Character>()) {
        c->healthRecovery = regeneration;
        c->healthRecoveryDelay = regenerationDelay;
    }
}

void player_health::on_collision_enter(const Collision& collision) {
    GameObject& other = *collision.game_object;
    if (!other.compare_tag("enemyBullet")) return;
    engine().destroy(other);
    if (auto* c = get_component<Character>()) {
        c->currentHealth -= 4;
        c->currentHealthRecoveryDelay = c->healthRecoveryDelay;   // under fire is not out of a fight
    }
}

void player_health::update() {
    if (once || getHealth() > 0) return;
    // getHealth also gives 0 when there is no Character, so without this check a missing component
    // would fail the level.
    if (!get_component<Character>()) return;
    if (GamePlayScript* play = GamePlayScript::Static.get()) {
        play->set_fail_reason(GamePlayScript::kOutOfHealth);
        play->LevelFail();
    }
    once = true;
}

float player_health::getHealth() const {
    auto* c = get_component<Character>();
    return c ? c->currentHealth : 0.0f;
}
