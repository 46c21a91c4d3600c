#pragma once
// What the world's builders share while the gameplay scene is made: the
// scenery batches of each area, the navigation geometry being gathered, and
// the object that holds the colliders.
#include <memory>
#include <vector>

#include "platform/core/engine.h"
#include "platform/nav/nav_mesh.h"
#include "scenes/world/batch.h"

namespace scenes {

struct WorldBuild {
    WorldBuild(engine::Engine& engine, engine::GameObject& world_, engine::GameObject& solids_)
        : e(engine), world(world_), solids(solids_) {}
    engine::Engine& e;
    engine::GameObject& world;
    engine::GameObject& solids;   // collider-only objects, always there
    engine::NavMeshBuilder nav;
    std::shared_ptr<engine::Mesh> ground_grid;   // the walkable ground's grid, drawn once the paving is known
    std::vector<char> ground_paved;              // its cells hidden under the outdoor paving, once laid

    SceneryBatch fixed;      // always drawn: building shells, roofs, the ground's dressing
    SceneryBatch outdoors;   // the school grounds and the streets
    SceneryBatch glow;       // unlit: windows seen from outside, lamps
    SceneryBatch corridor, corridor_glow;
    SceneryBatch classroom;   // under ClassRoom: hidden while a class game runs
    SceneryBatch gym, gym_glow;

    // A box nobody walks through; its top is walkable ground.
    void solid(engine::Vec3 centre, engine::Vec3 size, float yaw = 0);
    // A solid box drawn in `look`.
    void wall(SceneryBatch& look, engine::Vec3 centre, engine::Vec3 size, engine::Vec4 colour, float yaw = 0) {
        look.box(centre, size, colour, yaw);
        solid(centre, size, yaw);
    }
};

// Builders of the parts of the world, in scenes/world/.
void build_school(WorldBuild& w);
void build_streets(WorldBuild& w);

}  // namespace scenes
