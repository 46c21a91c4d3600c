/*
 * Acts on the player touching a checkpoint, with the object's own tag deciding between an
 * intermediate point and the end of the trail. Progress goes into the shared GameManager, where
 * levelWiseObjectActive::update picks up hitAllCheckPoints in level 6.
 */
#include "flow/checkPoints.h"

#include <string>

#include "flow/GameManager.h"
#include "flow/saved_progress.h"
#include "platform/audio/audio_source.h"
#include "platform/core/checked.h"
#include "platform/nav/path_follower.h"
#include "platform/physics/physics.h"

using namespace engine;

void checkPoints::on_trigger_enter(Collider& other) { reached_by(other.game_object()); }

void checkPoints::reached_by(GameObject& other) {
    if (other.tag() != "Player") return;
    if (GameObject* pause = engine().find("Pause"))
        if (auto* sound = pause->get_component<AudioSource>()) sound->play();
    GameManager& gm = GameManager::Instance();
    const int level = progress::current_level(*services().settings);
    const std::string& own_tag = game_object().tag();
    if (own_tag == "pointend") {
        if (level == 6) {
            // Set along with hitAllCheckPoints so that Marlowe finishing her path can no longer
            // count as a lost race.
            gm.win = true;
            if (GameObject* girl = checked_find("Marlowe", *this))
                if (auto* path = girl->get_component<PathFollower>()) path->stop();
        }
        engine().destroy(game_object());
        gm.hitAllCheckPoints = true;
    } else if (own_tag == "point") {
        gm.checkpointsCollected += 1;
        std::string trail_name = "Check_Point";
        trail_name.append(std::to_string(level));
        if (GameObject* trail = checked_find(trail_name, *this)) {
            std::string next = "c_point (";
            // The count was raised above, so the second point collected makes it 2 and reveals
            // "c_point (3)"; when the trail has no such child, nothing is revealed.
            next.append(std::to_string(gm.checkpointsCollected + 1)).append(")");
            if (GameObject* n = trail->find_child(next)) {
                tmpx = n->ref();
                n->set_active(true);
            }
        }
        engine().destroy(game_object());
    }
}
