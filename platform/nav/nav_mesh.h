#pragma once
// The walkable surface of a level: gathered from its static geometry (floors,
// walls, props), baked once at load with Recast, queried with Detour.
//
//   NavMeshBuilder b;
//   b.add_plane({120, 80}, floor.transform().local_to_world());
//   b.add_box({0.3f, 3, 12}, wall.transform().local_to_world());
//   auto mesh = NavMesh::bake(b, NavBuildSettings{}, engine.log());
//
// Everything is in world units and world space; heights follow the surface.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/core/math.h"

class dtNavMesh;
class dtNavMeshQuery;
class dtQueryFilter;

namespace engine {

class Log;
class Random;
class Transform;

// How the walkable area is cut into polygons. Watershed gives the tidiest
// polygons (straighter paths); monotone bakes in about half the time.
enum class NavPartition { Watershed, Monotone };

// How the surface is measured. The agent numbers are those of the largest
// walker the mesh must carry; smaller ones walk it too.
struct NavBuildSettings {
    float agent_radius = 0.4f;      // the mesh keeps this far from walls
    float agent_height = 1.8f;      // lower ceilings are not walkable
    float agent_max_climb = 0.4f;   // steps up to this height are walked over
    float agent_max_slope = 45.0f;  // degrees
    float cell_size = 0.2f;         // horizontal sampling; finer is slower to bake
    float cell_height = 0.1f;
    float min_region_area = 2.0f;   // m²: smaller islands (desk tops) are dropped
    float merge_region_area = 16.0f;
    float max_edge_length = 12.0f;
    float max_edge_error = 1.3f;    // in cells
    NavPartition partition = NavPartition::Watershed;
};

// The triangles a mesh is baked from. Faces count as floors when their normal,
// (v1 - v0) × (v2 - v0), points up within the slope limit.
class NavMeshBuilder {
public:
    void add_triangles(std::span<const Vec3> vertices, std::span<const int> indices, const Mat4& to_world = Mat4(1.0f));
    // A box of `size` centred on `center`, in the space of `to_world`. Upright
    // boxes are solid: the floor inside them is not walkable (the surface
    // inside a closed shape would otherwise be an island no one can reach).
    void add_box(Vec3 size, const Mat4& to_world, Vec3 center = Vec3(0.0f));
    void add_box(Vec3 size, const Transform& placed, Vec3 center = Vec3(0.0f));
    // A floor of size.x × size.y on the local XZ plane, facing local +y.
    void add_plane(Vec2 size, const Mat4& to_world, Vec3 center = Vec3(0.0f));
    void add_plane(Vec2 size, const Transform& placed, Vec3 center = Vec3(0.0f));

    std::size_t triangle_count() const { return indices_.size() / 3; }
    const std::vector<float>& vertices() const { return vertices_; }   // x, y, z, ...
    const std::vector<int>& indices() const { return indices_; }
    // Input that was left out and why, for the bake to report.
    const std::vector<std::string>& problems() const { return problems_; }

    struct Solid {
        float footprint[12];   // four corners (x, y, z), going round
        float bottom, top;
    };
    const std::vector<Solid>& solids() const { return solids_; }

private:
    std::vector<Solid> solids_;
    std::vector<float> vertices_;
    std::vector<int> indices_;
    std::vector<std::string> problems_;
};

enum class NavPathStatus { Complete, Partial, Invalid };

struct NavPath {
    NavPathStatus status = NavPathStatus::Invalid;
    std::vector<Vec3> corners;   // start, turning points, end (the reachable end when partial)
    float length() const;
};

struct NavRaycastHit {
    bool hit = false;        // an edge of the mesh stopped the ray
    Vec3 position{0.0f};     // where it stopped (the end point when not hit)
    Vec3 normal{0.0f};       // of the edge that was hit
    float distance = 0;      // from the start, along the ground
};

class NavMesh {
public:
    // Null, after logging an error, when the geometry gives no walkable surface.
    static std::unique_ptr<NavMesh> bake(const NavMeshBuilder& geometry, const NavBuildSettings& settings, Log& log);
    ~NavMesh();
    NavMesh(const NavMesh&) = delete;
    NavMesh& operator=(const NavMesh&) = delete;

    // The closest point of the surface within `search` (half sizes of a box) of p.
    std::optional<Vec3> nearest_point(Vec3 p, Vec3 search = Vec3(2, 4, 2)) const;
    // Ends off the mesh are first moved to the nearest point within `search`.
    NavPath find_path(Vec3 from, Vec3 to, Vec3 search = Vec3(2, 4, 2)) const;
    // Along the ground from `from` towards `to`: where a wall or the mesh's edge stops it.
    NavRaycastHit raycast(Vec3 from, Vec3 to, Vec3 search = Vec3(2, 4, 2)) const;
    // Uniform over the surface's area; the draw comes from `random`, so a seed replays it.
    std::optional<Vec3> random_point(Random& random) const;
    std::optional<Vec3> random_point_around(Vec3 center, float radius, Random& random) const;

    const NavBuildSettings& settings() const { return settings_; }
    int polygon_count() const { return polygons_; }
    Vec3 bounds_min() const { return bmin_; }
    Vec3 bounds_max() const { return bmax_; }

    // For the crowd, which steers over the same mesh.
    dtNavMesh* detour_mesh() const { return mesh_; }
    dtNavMeshQuery* detour_query() const { return query_; }
    const dtQueryFilter& filter() const { return *filter_; }

private:
    NavMesh() = default;
    std::uint32_t nearest_poly(Vec3 p, Vec3 search, Vec3& on_mesh) const;

    NavBuildSettings settings_;
    dtNavMesh* mesh_ = nullptr;
    dtNavMeshQuery* query_ = nullptr;
    std::unique_ptr<dtQueryFilter> filter_;
    int polygons_ = 0;
    Vec3 bmin_{0.0f}, bmax_{0.0f};
};

}  // namespace engine
