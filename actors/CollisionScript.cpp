/*
 * Each collision with an object tagged "bullet" lowers the bar's fill, and that fill is itself the
 * only record of health kept here.
 */
#include "actors/CollisionScript.h"

#include "platform/core/checked.h"
#include "platform/physics/physics.h"

using namespace engine;

void CollisionScript::on_collision_enter(const Collision& collision) {
    if (collision.game_object->compare_tag("bullet")) getDamage();
}

void CollisionScript::getDamage() {
    if (ui::Image* bar = checked(filling, *this, "filling")) bar->set_fill_amount(bar->fill_amount() - 0.13f);
}

float CollisionScript::getHealth() const { return filling ? filling->fill_amount() : 0.0f; }
