#pragma once
// The people of the world who are not a level's own: the school public (pupils
// in the yard, the teacher, Sam), the coach in the gym, the class teacher,
// Mum at her door and bystanders in the streets. Each has a look of its own
// on the shared skeleton (assets/characters/).
#include "platform/core/engine.h"

class levelWiseObjectActive;

namespace scenes {

struct CastPlaces {
    engine::GameObject& grounds;
    engine::GameObject& corridor;
    engine::GameObject& gym;
    engine::GameObject& class_room;
    levelWiseObjectActive& objectives;
};

void build_cast(engine::Engine& e, const CastPlaces& at);

// One standing (idle) person in a look: a path under assets/, e.g. "characters/mum.glb".
engine::GameObject& person(engine::Engine& e, engine::GameObject& parent, const char* name, const char* model,
                           engine::Vec3 at, float heading);

}  // namespace scenes
