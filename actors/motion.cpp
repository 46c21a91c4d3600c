/*
 * Start mostly finds what a behaviour needs or launches a tween, and the per-frame methods act on
 * the reference it stored. The spinners and the walkers hand their motion to the Tweens system and
 * have no update of their own; the facing and following classes work from update or late_update
 * and do nothing while their reference is empty. Move_People's legs and EffectController's
 * GenEffect are also reached by name, so the names in operations must match the strings given to
 * on_complete and invoke.
 */
#include "actors/motion.h"

#include <algorithm>
#include <charconv>

#include "platform/core/text.h"
#include "platform/nav/nav_agent.h"
#include "platform/services/log.h"
#include "platform/tween/tween.h"

using namespace engine;

namespace {

// A behaviour that needs the player or the camera and finds none says so
// once a run, not once a frame or once a copy.
GameObject* find_tagged_or_say(Component& c, const char* tag, const char* what) {
    GameObject* found = c.engine().find_with_tag(tag);
    if (!found && c.engine().first_time(cat("motion.missing:", what)))
        c.log().error(cat(what, " on '", c.name(), "': no active object tagged \"", tag, "\""));
    return found;
}

void face(Transform& t, Vec3 target) {
    // A target at the object's own position gives no direction to look in, so the heading is then
    // left as it was.
    if (glm::length(target - t.position()) > 1e-5f) t.look_at(target, vec3_up);
}

}  // namespace

// --- Spinners -----------------------------------------------------------------------

void LoopRotate::start() {
    Tweens& tweens = engine().system<Tweens>();
    switch (_rotate) {
    // The angle is a whole number of turns (1080 = 3 x 360), so each pass ends at the heading it
    // began with and the loop shows no jump.
    case rotate_X: tweens.rotate_local_axis(game_object(), Axis::X, 1080).speed(140).ease(Ease::Linear).loop(); break;
    case rotate_Y: tweens.rotate_local_axis(game_object(), Axis::Y, 1080).speed(175).ease(Ease::Linear).loop(); break;
    case rotate_Z:
        // A speed of 0 would never arrive: it simply does not turn.
        if (speed > 0) tweens.rotate_local_axis(game_object(), Axis::Z, 10080).speed(speed).ease(Ease::Linear).loop();
        break;
    }
}

void Rotation::start() { engine().system<Tweens>().rotate_world_y(game_object(), -1080).speed(10).ease(Ease::Linear).loop(); }

// --- Facing -------------------------------------------------------------------------------

void LookAt::start() {
    if (GameObject* p = find_tagged_or_say(*this, "Player", "LookAt")) Player = p->ref();
}

void LookAt::update() {
    if (GameObject* p = Player.get()) face(transform(), p->transform().position());
}

void LookAt_Spine::start() {
    // Its own character's hips: the root of the hierarchy it sits in, searched
    // downwards, never the first humanoid of the scene.
    Transform& root = transform().root();
    Transform* hips = root.game_object().name() == "mixamorig:Hips" ? &root : root.find_deep("mixamorig:Hips");
    if (hips) {
        Player = hips->game_object().ref();
    } else if (engine().first_time(cat("LookAt_Spine.hips:", root.game_object().name()))) {
        log().error(cat("LookAt_Spine on '", name(), "': its character '", root.game_object().name(),
                        "' has no \"mixamorig:Hips\""));
    }
}

void LookAt_Spine::update() {
    if (GameObject* p = Player.get()) face(transform(), p->transform().position());
}

void lookAtShootAim::update() {
    if (GameObject* p = player.get()) face(p->transform(), transform().position());
}

void billboardBar::start() {
    if (GameObject* c = find_tagged_or_say(*this, "MainCamera", "billboardBar")) m_Camera = c->ref();
}

void billboardBar::late_update() {
    GameObject* c = m_Camera.get();
    if (!c) return;
    const Transform& cam = c->transform();
    // Aims at a point one step along the camera's forward axis from here, not at the camera
    // itself, so bars anywhere on the screen share one heading.
    transform().look_at(transform().position() + cam.forward(), cam.up());
}

// --- Following ------------------------------------------------------------------------------

void FollowPlayer::start() {
    if (GameObject* p = find_tagged_or_say(*this, "Player", "FollowPlayer")) Player = p->ref();
}

void FollowPlayer::update() {
    ++count;
    // The first destination is set on the fifth update, the next on the tenth; the frames between
    // leave the agent on its last one.
    if (count % 5 != 0) return;
    GameObject* p = Player.get();
    auto* agent = get_component<NavMeshAgent>();
    if (p && agent) agent->set_destination(p->transform().position());
}

// --- Removing itself ------------------------------------------------------------------------

void destroSelf::start() { start_routine(later(), "later"); }

Routine destroSelf::later() {
    // This is the class's own field, which hides the component's time() clock inside this class.
    co_await wait(time);
    engine().destroy(game_object());
}

// --- Pacing ---------------------------------------------------------------------------------------

void Move_People::operations(OperationTable& t) {
    t.add("move", &Move_People::move);
    t.add("move_back", &Move_People::move_back);
}

void Move_People::start() { move(); }
void Move_People::move() { leg(true); }
void Move_People::move_back() { leg(false); }

// For moveLeft, out gives heading 0 and z + 20, and the way back gives heading 180 and z - 20:
// from z = 5 it walks to 25, then returns to 5. Each leg names the other one as its completion,
// which keeps the pacing going.
void Move_People::leg(bool out) {
    // moveLeft walks out along +z facing 0°; moveRight the mirror.
    const bool forwards = (movement == moveLeft) == out;
    transform().set_local_euler_angles({0, forwards ? 0.0f : 180.0f, 0});
    const float z = transform().local_position().z + (forwards ? 20.0f : -20.0f);
    engine()
        .system<Tweens>()
        .move_local_axis(game_object(), Axis::Z, z)
        .speed(1)
        .ease(Ease::Linear)
        .on_complete(out ? "move_back" : "move", game_object());
}

// --- The effect sequencer --------------------------------------------------------------------

void EffectController::operations(OperationTable& t) { t.add("GenEffect", &EffectController::GenEffect); }

void EffectController::awake() {
    // The calls carry no index: GenEffect takes whichever entry is next, so the list has to be
    // sorted by time for call and entry to match. With times 3 and 1 the sorted list is 1, 3, and
    // the call that fires at 1 second takes entry 0. Entries with equal times keep their list
    // order.
    for (const EffectData& d : m_kEffectGenList) invoke("GenEffect", d.m_fTimeSec);
    std::stable_sort(m_kEffectGenList.begin(), m_kEffectGenList.end(),
                     [](const EffectData& a, const EffectData& b) { return a.m_fTimeSec < b.m_fTimeSec; });
}

void EffectController::GenEffect() {
    if (m_nNowIndex < 0 || static_cast<std::size_t>(m_nNowIndex) >= m_kEffectGenList.size()) return;
    const EffectData& d = m_kEffectGenList[static_cast<std::size_t>(m_nNowIndex)];
    if (d.m_goEffect) {
        GameObject& copy = engine().instantiate(d.m_goEffect, &transform());
        // The name is the link back to the entry: update parses it to find which one this child
        // belongs to.
        copy.set_name(std::to_string(m_nNowIndex));
        // Position is set in world space but rotation and scale are local; update reads them back
        // in the same mix, so change both together.
        copy.transform().set_position(d.m_goPos);
        copy.transform().set_local_euler_angles(d.m_goRotation);
        copy.transform().set_local_scale(d.m_goScale);
        // The renderer here draws in depth order: the sorting fields are kept
        // for the content but have nothing to set.
    }
    // Advances even when the entry has no prefab, or every later call would take the wrong entry.
    ++m_nNowIndex;
}

void EffectController::update() {
    for (Transform* child : transform().children()) {
        const std::string& n = child->game_object().name();
        std::size_t index = 0;
        const auto r = std::from_chars(n.data(), n.data() + n.size(), index);
        // A child that is not one of its effects (its name is no index) is left alone.
        if (r.ec != std::errc{} || r.ptr != n.data() + n.size() || index >= m_kEffectGenList.size()) continue;
        EffectData& d = m_kEffectGenList[index];
        d.m_goPos = child->position();
        d.m_goRotation = child->local_euler_angles();
        d.m_goScale = child->local_scale();
    }
}
