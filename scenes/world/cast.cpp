/*
 * Fills the world with standing people, driven by two fixed tables and a few direct calls for
 * those indoors. build_cast makes a parent object for each table, and person turns each entry into
 * a child with a position, a heading, a humanoid look and a capsule collider. The parent of the
 * school public is also handed to the level objectives, so those people can be handled as one
 * group.
 */
#include "scenes/world/cast.h"

#include <array>

#include "flow/levelWiseObjectActive.h"
#include "platform/kit/humanoid_content.h"
#include "platform/physics/physics.h"
#include "scenes/world/places.h"
#include "scenes/world_kit.h"

namespace scenes {

using namespace engine;

namespace {

struct Someone {
    const char* name;
    const char* model;
    Vec3 at;   // y: 0 stands them on the ground
    float heading;
};

// In the yard and by the buildings: the school public (gone in level 7).
const std::array<Someone, 8> kSchoolPublic{{
    // just behind the delivery point, facing the way the homework comes in
    {"Teacher", "characters/teacher.glb", place::kHomeworkDelivery + Vec3(0, 0, 1.3f), 180},
    {"Sam", "characters/sam.glb", {-36, 0, 2}, 120},
    {"Pupil1", "characters/pupil_a.glb", {-34.5f, 0, 3}, 250},
    {"Pupil2", "characters/pupil_b.glb", {-24, 0, 24}, 200},
    {"Pupil3", "characters/pupil_a.glb", {-21, 0, 25}, 160},
    {"Pupil4", "characters/pupil_b.glb", {-44, 0, -20}, 90},
    {"Pupil5", "characters/pupil_b.glb", {-62, 0, 30}, 270},
    {"Pupil6", "characters/pupil_a.glb", {-61, 0, -28}, 300},
}};
// In the streets.
const std::array<Someone, 6> kBystanders{{
    {"Mum", "characters/mum.glb", place::kMumAtDoor, 0},
    {"Bystander1", "characters/walker.glb", {-45, 0, -49}, 180},
    {"Bystander2", "characters/bystander.glb", {6, 0, -49.8f}, 90},
    {"Bystander3", "characters/walker.glb", {-0.2f, 0, -30}, 0},
    {"Bystander4", "characters/bystander.glb", {-46, 0, -96}, 270},
    {"Bystander5", "characters/walker.glb", {14, 0, -76.8f}, 200},
}};

}  // namespace

GameObject& person(Engine& e, GameObject& parent, const char* name, const char* model, Vec3 at, float heading) {
    GameObject& o = child(e, parent, name);
    // Only a height of exactly 0 is looked up from the terrain. Sam at {-36, 0, 2} gets
    // ground_height(-36, 2), while the Teacher keeps the -6.86 that comes with kHomeworkDelivery.
    const float y = at.y != 0 ? at.y : ground_height(at.x, at.z);
    o.transform().set_position({at.x, y, at.z});
    o.transform().set_euler_angles({0, heading, 0});
    dress_humanoid(o, model);
    // something to bump into, not to push
    auto& body = o.add_component<CapsuleCollider>();
    body.radius = 0.3f;
    body.height = 1.7f;
    // Half the height of 1.7, since the object's origin is at the feet.
    body.center = {0, 0.85f, 0};
    return o;
}

void build_cast(Engine& e, const CastPlaces& at) {
    GameObject& school_public = child(e, at.grounds, "SchoolPublic");
    for (const Someone& s : kSchoolPublic) person(e, school_public, s.name, s.model, s.at, s.heading);
    // Only children of this object belong to the group: the gym and classroom people below hang
    // under their own rooms.
    at.objectives.schoolPublic = school_public.ref();
    GameObject& street = child(e, at.grounds, "Bystanders");
    for (const Someone& s : kBystanders) person(e, street, s.name, s.model, s.at, s.heading);
    // indoors
    person(e, at.class_room, "ClassTeacher", "characters/teacher.glb", {-84.5f, place::kSchoolFloor, -38.3f}, 0);
    // kSchoolFloor is not 0, so person keeps it and skips the terrain lookup.
    person(e, at.gym, "CoachKim", "characters/coach.glb", {-88, place::kSchoolFloor, 3}, 90);
    person(e, at.gym, "GymPupil1", "characters/pupil_a.glb", {-85, place::kSchoolFloor, 6}, 240);
    person(e, at.gym, "GymPupil2", "characters/pupil_b.glb", {-85.5f, place::kSchoolFloor, 0}, 300);
}

}  // namespace scenes
