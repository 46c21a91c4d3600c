#pragma once
// The navigation of one engine: the level's baked mesh and the crowd that walks
// it. Agents (NavMeshAgent) join the crowd while they are active and enabled;
// the crowd steps once a frame, after routines, in game time, so a paused game
// (time scale 0) holds every agent where it is.
//
//   auto& nav = engine.system<NavWorld>();
//   nav.bake(builder);                          // at level load
//   enemy.add_component<NavMeshAgent>().set_destination(hero_position);
#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "platform/core/engine.h"
#include "platform/nav/nav_mesh.h"

class dtCrowd;

namespace engine {

class NavMeshAgent;

class NavWorld : public EngineSystem {
public:
    explicit NavWorld(Engine& engine);
    ~NavWorld() override;

    // Replaces the mesh (and the crowd on it). Agents waiting for a mesh, and
    // those on the old one, join the new one at once, where they stand. False, with an
    // error in the log, when nothing walkable came of the geometry; the old mesh
    // is then gone too, since it belonged to another level.
    // The mesh belongs to the scene active when it was baked and ends with it:
    // the next scene's agents wait for a mesh of their own rather than walk
    // (or fail to walk) the last one's.
    bool bake(const NavMeshBuilder& geometry, const NavBuildSettings& settings = {});
    void clear();
    const NavMesh* mesh() const { return mesh_.get(); }

    // Read at the next bake.
    int max_agents = 128;
    float max_agent_radius = 1.0f;
    // How far from the surface a point may lie and still count as on it: agents
    // placed there join the crowd; destinations there move to the nearest point.
    Vec3 placement_search{2, 4, 2};
    Vec3 destination_search{8, 16, 8};

    // Queries drawing from the engine's random source (replayable by seed).
    std::optional<Vec3> random_point();
    std::optional<Vec3> random_point_around(Vec3 center, float radius);
    // The mesh's queries (see NavMesh), safe to ask before a bake: nothing is
    // found and every ray is blocked where it starts.
    std::optional<Vec3> nearest_point(Vec3 p) const;
    NavPath find_path(Vec3 from, Vec3 to) const;
    NavRaycastHit raycast(Vec3 from, Vec3 to) const;

    // Agents walking the mesh now (not those waiting for one).
    std::size_t agent_count() const;

private:
    friend class NavMeshAgent;
    void join(NavMeshAgent& agent);
    void leave(NavMeshAgent& agent);
    bool place(NavMeshAgent& agent, Vec3 at);   // into the crowd at the surface nearest `at`
    void remove_from_crowd(NavMeshAgent& agent);
    void step();
    void before_move(NavMeshAgent& agent);
    void after_move(NavMeshAgent& agent, float dt);

    void end_with_scene();

    Engine& engine_;
    std::unique_ptr<NavMesh> mesh_;
    // An empty object in the baking scene: gone with that scene, and the mesh with it.
    Ref<GameObject> owner_;
    dtCrowd* crowd_ = nullptr;
    std::vector<Ref<NavMeshAgent>> members_;   // enabled agents, in the crowd or waiting for a mesh
    std::vector<Ref<NavMeshAgent>> slots_;     // the owner of each crowd slot
};

}  // namespace engine
