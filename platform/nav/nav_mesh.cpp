/*
 * Turns world-space triangles into one Detour mesh and answers nearest-point, path, ray and
 * random-point queries on it. The builder only appends; input it rejects leaves a message, which
 * the bake logs before anything else. The bake is a chain of Recast stages, each fed by the one
 * before, and the first that fails ends it with a null result. The path and ray queries start in
 * nearest_poly, which ties a free position to a polygon. Queries are const, yet they share one
 * Detour query object whose search nodes they overwrite, so two threads must not query the same
 * mesh at once.
 */
#include "platform/nav/nav_mesh.h"

#include <DetourCommon.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <Recast.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

#include "platform/core/random.h"
#include "platform/core/transform.h"
#include "platform/services/log.h"

namespace engine {

// Detour can be built with 64-bit references; nearest_poly would then cut them short, so such a
// build stops here.
static_assert(std::is_same_v<dtPolyRef, std::uint32_t>, "nearest_poly hands polygon references around as 32 bits");

namespace {

// The filter lets a polygon through only if it shares a flag bit with the include mask. The bake
// puts this bit on walkable polygons and in the mask, so both must change together.
constexpr unsigned short kWalkableFlag = 1;
// A longer route is cut to its first 512 polygons. find_path then sees a last polygon other than
// the goal's and reports the path as Partial.
constexpr int kMaxPathPolys = 512;
constexpr int kMaxCorners = 256;
// The nodes one search may open. A search that runs out settles for the polygon it found nearest
// the goal, which gives a partial path.
constexpr int kQueryNodes = 4096;

// Recast reports through a context; its messages go to our log.
class BakeContext final : public rcContext {
public:
    explicit BakeContext(Log& log) : rcContext(true), log_(log) { enableTimer(false); }

protected:
    void doLog(const rcLogCategory category, const char* msg, const int len) override {
        std::string line = "Navigation bake: ";
        // The length is clamped because a negative one would turn into a huge size_t. Progress
        // messages match neither branch below and are dropped.
        line.append(msg, static_cast<std::size_t>(std::max(len, 0)));
        if (category == RC_LOG_ERROR) log_.error(line);
        else if (category == RC_LOG_WARNING) log_.warning(line);
    }

private:
    Log& log_;
};

// Frees a Recast object on each of the bake's many early returns, including when its allocation
// gave null. It must not be copied, or both copies would free the same pointer.
template <class T, void (*Free)(T*)>
struct Owned {
    T* p;
    ~Owned() { Free(p); }
};

// Detour and Recast take a point as three floats in a row, which relies on x, y and z lying next
// to each other in Vec3.
const float* data(const Vec3& v) { return &v.x; }
float* data(Vec3& v) { return &v.x; }

void append_vertex(std::vector<float>& out, const Mat4& m, Vec3 local) {
    const Vec4 w = m * Vec4(local, 1.0f);
    out.push_back(w.x);
    out.push_back(w.y);
    out.push_back(w.z);
}

// A reflecting placement (negative scale) turns faces inside out; swapping two
// corners keeps floors facing up.
bool mirrors(const Mat4& m) { return glm::determinant(glm::mat3(m)) < 0.0f; }

// With base 8 and corners 0, 3, 2 this appends 8, 11, 10, or 8, 10, 11 when mirrored.
void append_face(std::vector<int>& out, int base, int a, int b, int c, bool mirrored) {
    out.push_back(base + a);
    out.push_back(base + (mirrored ? c : b));
    out.push_back(base + (mirrored ? b : c));
}

// Random draws for Detour, which takes a plain function: the generator of the
// query in progress.
thread_local Random* g_draws = nullptr;
// The cap is the largest float below 1, for a generator that may return 1 itself.
float draw() {
    // [0, 1): Detour indexes with the draw times a count.
    return g_draws ? std::min(g_draws->value(), 0.99999994f) : 0.0f;
}

}  // namespace

// --- Geometry -----------------------------------------------------------------------

void NavMeshBuilder::add_triangles(std::span<const Vec3> vertices, std::span<const int> indices, const Mat4& to_world) {
    // All checks come before the first append, so a rejected list leaves no stray vertices or
    // indices behind. add_box relies on this.
    if (indices.size() % 3 != 0) {
        problems_.push_back("a triangle list has " + std::to_string(indices.size()) +
                            " indices, not a multiple of three; it was left out");
        return;
    }
    for (int i : indices)
        if (i < 0 || static_cast<std::size_t>(i) >= vertices.size()) {
            problems_.push_back("a triangle list refers to vertex " + std::to_string(i) + " of " +
                                std::to_string(vertices.size()) + "; it was left out");
            return;
        }
    // One such value would spread into the bounds and from there into the grid size of the whole
    // level.
    for (const Vec3& v : vertices)
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) {
            problems_.push_back("a triangle list has a vertex that is not a number; it was left out");
            return;
        }
    // Must be read before the new vertices go in: with 24 floats stored the base is 8, so the
    // list's own index 3 becomes 11.
    const int base = static_cast<int>(vertices_.size() / 3);
    for (const Vec3& v : vertices) append_vertex(vertices_, to_world, v);
    const bool mirrored = mirrors(to_world);
    for (std::size_t i = 0; i < indices.size(); i += 3) append_face(indices_, base, indices[i], indices[i + 1], indices[i + 2], mirrored);
}

void NavMeshBuilder::add_box(Vec3 size, const Mat4& to_world, Vec3 center) {
    const Vec3 h = size * 0.5f;
    // Corners 0 to 3 go round the bottom and 4 to 7 lie above them in the same order. The face
    // table and the footprint below both depend on this numbering.
    const Vec3 corners[8] = {
        center + Vec3(-h.x, -h.y, -h.z), center + Vec3(h.x, -h.y, -h.z), center + Vec3(h.x, -h.y, h.z),
        center + Vec3(-h.x, -h.y, h.z),  center + Vec3(-h.x, h.y, -h.z), center + Vec3(h.x, h.y, -h.z),
        center + Vec3(h.x, h.y, h.z),    center + Vec3(-h.x, h.y, h.z),
    };
    // Each face wound so that its normal points out of the box.
    static constexpr int faces[12][3] = {
        {4, 7, 6}, {4, 6, 5},   // top (+y)
        {0, 1, 2}, {0, 2, 3},   // bottom (-y)
        {0, 4, 5}, {0, 5, 1},   // -z
        {3, 2, 6}, {3, 6, 7},   // +z
        {0, 3, 7}, {0, 7, 4},   // -x
        {1, 5, 6}, {1, 6, 2},   // +x
    };
    std::vector<int> idx;
    idx.reserve(36);
    for (const auto& f : faces) idx.insert(idx.end(), {f[0], f[1], f[2]});
    // add_triangles returns nothing, so an unchanged index count is how a rejected box shows. Such
    // a box must not become a solid either.
    const std::size_t before = indices_.size();
    add_triangles(corners, idx, to_world);
    if (indices_.size() == before) return;

    // Tilted boxes (ramps) keep their triangles only: a tilted one's footprint
    // would also cover the slope walked on.
    const Vec3 up = glm::normalize(Vec3(to_world * Vec4(0, 1, 0, 0)));
    // 0.999 allows a tilt of about 2.5 degrees. The absolute value also admits a box turned upside
    // down, and the negated test drops one whose up vector came out as NaN.
    if (!(std::abs(up.y) > 0.999f)) return;
    Solid solid{};
    solid.bottom = std::numeric_limits<float>::max();
    solid.top = std::numeric_limits<float>::lowest();
    for (int i = 0; i < 8; ++i) {
        const Vec4 w = to_world * Vec4(corners[i], 1.0f);
        solid.bottom = std::min(solid.bottom, w.y);
        solid.top = std::max(solid.top, w.y);
        // Four corners are enough for an upright box, since the top ones share their x and z. They
        // go in ring order because Recast expects the outline of a convex polygon.
        if (i < 4) {
            solid.footprint[3 * i] = w.x;
            solid.footprint[3 * i + 1] = w.y;
            solid.footprint[3 * i + 2] = w.z;
        }
    }
    solids_.push_back(solid);
}

void NavMeshBuilder::add_box(Vec3 size, const Transform& placed, Vec3 center) {
    add_box(size, placed.local_to_world(), center);
}

void NavMeshBuilder::add_plane(Vec2 size, const Mat4& to_world, Vec3 center) {
    const float hx = size.x * 0.5f, hz = size.y * 0.5f;
    const Vec3 corners[4] = {center + Vec3(-hx, 0, -hz), center + Vec3(hx, 0, -hz), center + Vec3(hx, 0, hz),
                             center + Vec3(-hx, 0, hz)};
    // Wound to face +y: for a 2 × 2 plane, corners 0, 3, 2 give (0, 0, 2) × (2, 0, 2) = (0, 4, 0).
    // The opposite winding would not count as floor.
    static constexpr int idx[6] = {0, 3, 2, 0, 2, 1};
    add_triangles(corners, idx, to_world);
}

void NavMeshBuilder::add_plane(Vec2 size, const Transform& placed, Vec3 center) {
    add_plane(size, placed.local_to_world(), center);
}

float NavPath::length() const {
    float total = 0;
    // Starting at 1 makes an empty path or a single corner come out as zero.
    for (std::size_t i = 1; i < corners.size(); ++i) total += glm::distance(corners[i - 1], corners[i]);
    return total;
}

// --- Baking -----------------------------------------------------------------------

NavMesh::~NavMesh() {
    // The query points into the mesh, so it goes first. Either may still be null when a bake
    // stopped halfway.
    dtFreeNavMeshQuery(query_);
    dtFreeNavMesh(mesh_);
}

std::unique_ptr<NavMesh> NavMesh::bake(const NavMeshBuilder& geometry, const NavBuildSettings& s, Log& log) {
    // Problems do not stop the bake; it goes on with the geometry that was accepted.
    for (const std::string& problem : geometry.problems()) log.error("Navigation mesh: " + problem);
    if (geometry.triangle_count() == 0) {
        log.error("Navigation mesh: no geometry to bake from");
        return nullptr;
    }
    // The cell sizes are divisors below, so they must stay clear of zero. Comparisons with NaN are
    // false, so a NaN in the fields tested here is refused too.
    const bool sane = s.cell_size > 0.01f && s.cell_height > 0.01f && s.agent_radius >= 0 && s.agent_height > 0 &&
                      s.agent_max_climb >= 0 && s.agent_max_slope > 0 && s.agent_max_slope < 90;
    if (!sane) {
        log.error("Navigation mesh: the agent or cell settings are out of range (cells must be over 0.01, slopes under 90)");
        return nullptr;
    }

    BakeContext ctx(log);
    const float* verts = geometry.vertices().data();
    const int nverts = static_cast<int>(geometry.vertices().size() / 3);
    const int* tris = geometry.indices().data();
    const int ntris = static_cast<int>(geometry.triangle_count());

    rcConfig cfg{};
    cfg.cs = s.cell_size;
    cfg.ch = s.cell_height;
    cfg.walkableSlopeAngle = s.agent_max_slope;
    // Each rounding goes against the agent, so the mesh never promises more room than there is:
    // with cells of 0.2 by 0.1, a height of 1.75 becomes 18 cells, a climb of 0.45 becomes 4 and a
    // radius of 0.5 becomes 3.
    cfg.walkableHeight = static_cast<int>(std::ceil(s.agent_height / cfg.ch));
    cfg.walkableClimb = static_cast<int>(std::floor(s.agent_max_climb / cfg.ch));
    cfg.walkableRadius = static_cast<int>(std::ceil(s.agent_radius / cfg.cs));
    cfg.maxEdgeLen = static_cast<int>(s.max_edge_length / cfg.cs);
    cfg.maxSimplificationError = s.max_edge_error;
    // Recast counts regions in cells, so areas are divided by the area of one: 2 m² at a cell size
    // of 0.5 is 8 cells.
    cfg.minRegionArea = static_cast<int>(s.min_region_area / (cfg.cs * cfg.cs));
    cfg.mergeRegionArea = static_cast<int>(s.merge_region_area / (cfg.cs * cfg.cs));
    // Detour refuses polygons with more vertices than this.
    cfg.maxVertsPerPoly = DT_VERTS_PER_POLYGON;
    cfg.detailSampleDist = cfg.cs * 6.0f;
    cfg.detailSampleMaxError = cfg.ch;
    rcCalcBounds(verts, nverts, cfg.bmin, cfg.bmax);
    rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);
    // The product is taken in 64 bits because two large int sizes could overflow. A 120 × 80 floor
    // at 0.2 is 600 × 400, or 240,000 cells, against a limit of about 67 million.
    if (cfg.width <= 0 || cfg.height <= 0 || static_cast<long long>(cfg.width) * cfg.height > 64LL * 1024 * 1024) {
        log.error("Navigation mesh: the level spans " + std::to_string(cfg.width) + " × " + std::to_string(cfg.height) +
                  " cells; use larger cells or a smaller area");
        return nullptr;
    }

    Owned<rcHeightfield, rcFreeHeightField> solid{rcAllocHeightfield()};
    if (!solid.p || !rcCreateHeightfield(&ctx, *solid.p, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch)) {
        log.error("Navigation mesh: out of memory for the height field");
        return nullptr;
    }
    // Triangles start as not walkable and only those within the slope limit are marked. The steep
    // ones are still rasterized, so walls take up space and block the floor.
    std::vector<unsigned char> areas(static_cast<std::size_t>(ntris), RC_NULL_AREA);
    rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, verts, nverts, tris, ntris, areas.data());
    if (!rcRasterizeTriangles(&ctx, verts, nverts, tris, areas.data(), ntris, *solid.p, cfg.walkableClimb)) return nullptr;
    // The order matters: this first makes low obstacles such as kerbs walkable, then the ledge
    // filter removes spans beside a drop, then spans under low ceilings go. Run later, this step
    // could bring ledges back.
    rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *solid.p);
    rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid.p);
    rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *solid.p);

    Owned<rcCompactHeightfield, rcFreeCompactHeightfield> chf{rcAllocCompactHeightfield()};
    if (!chf.p || !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid.p, *chf.p)) return nullptr;
    // The floor inside solid boxes (from just under their base to just under their
    // top, so that a low platform's top stays walkable).
    for (const NavMeshBuilder::Solid& box : geometry.solids()) {
        // A box 3 high standing at 0, with a climb of 0.4 and a cell height of 0.1, is cleared
        // from -0.4 to 2.8: the floor at 0 goes, the top at 3 stays. A box too thin to leave a
        // range is skipped.
        const float low = box.bottom - s.agent_max_climb;
        const float high = box.top - 2.0f * cfg.ch;
        if (high > low) rcMarkConvexPolyArea(&ctx, box.footprint, 4, low, high, RC_NULL_AREA, *chf.p);
    }
    // Runs after the boxes are cleared, so that the agent's radius is kept from their sides as
    // well, and before the regions, which must be cut from the shrunken area.
    if (cfg.walkableRadius > 0 && !rcErodeWalkableArea(&ctx, cfg.walkableRadius, *chf.p)) return nullptr;
    if (s.partition == NavPartition::Monotone) {
        if (!rcBuildRegionsMonotone(&ctx, *chf.p, 0, cfg.minRegionArea, cfg.mergeRegionArea)) return nullptr;
    } else {
        // Watershed regions grow from the distance field, so it has to be built first; the
        // monotone sweep does without one.
        if (!rcBuildDistanceField(&ctx, *chf.p)) return nullptr;
        if (!rcBuildRegions(&ctx, *chf.p, 0, cfg.minRegionArea, cfg.mergeRegionArea)) return nullptr;
    }

    Owned<rcContourSet, rcFreeContourSet> contours{rcAllocContourSet()};
    if (!contours.p || !rcBuildContours(&ctx, *chf.p, cfg.maxSimplificationError, cfg.maxEdgeLen, *contours.p)) return nullptr;
    Owned<rcPolyMesh, rcFreePolyMesh> poly{rcAllocPolyMesh()};
    if (!poly.p || !rcBuildPolyMesh(&ctx, *contours.p, cfg.maxVertsPerPoly, *poly.p)) return nullptr;
    Owned<rcPolyMeshDetail, rcFreePolyMeshDetail> detail{rcAllocPolyMeshDetail()};
    // Takes its heights from the compact field, which therefore has to outlive the contour and
    // polygon steps.
    if (!detail.p || !rcBuildPolyMeshDetail(&ctx, *poly.p, *chf.p, cfg.detailSampleDist, cfg.detailSampleMaxError, *detail.p))
        return nullptr;
    // The stages above can succeed with no polygons at all. Detour would refuse an empty mesh too,
    // but its message below would point at the vertex count.
    if (poly.p->npolys == 0) {
        log.error("Navigation mesh: the geometry has no floor wide and high enough for an agent of radius " +
                  std::to_string(s.agent_radius) + " and height " + std::to_string(s.agent_height));
        return nullptr;
    }
    // Recast leaves the flags at zero, and without this loop the filter would turn away every
    // polygon and no query would find anything.
    for (int i = 0; i < poly.p->npolys; ++i)
        if (poly.p->areas[i] == RC_WALKABLE_AREA) poly.p->flags[i] = kWalkableFlag;

    dtNavMeshCreateParams params{};
    params.verts = poly.p->verts;
    params.vertCount = poly.p->nverts;
    params.polys = poly.p->polys;
    params.polyAreas = poly.p->areas;
    params.polyFlags = poly.p->flags;
    params.polyCount = poly.p->npolys;
    params.nvp = poly.p->nvp;
    params.detailMeshes = detail.p->meshes;
    params.detailVerts = detail.p->verts;
    params.detailVertsCount = detail.p->nverts;
    params.detailTris = detail.p->tris;
    params.detailTriCount = detail.p->ntris;
    // These three are in world units, unlike their namesakes in cfg, which count cells.
    params.walkableHeight = s.agent_height;
    params.walkableRadius = s.agent_radius;
    params.walkableClimb = s.agent_max_climb;
    // Polygon vertices are stored as whole cells from this corner; with cs and ch Detour turns
    // them back into world positions.
    rcVcopy(params.bmin, poly.p->bmin);
    rcVcopy(params.bmax, poly.p->bmax);
    params.cs = cfg.cs;
    params.ch = cfg.ch;
    params.buildBvTree = true;

    unsigned char* nav_data = nullptr;
    int nav_size = 0;
    if (!dtCreateNavMeshData(&params, &nav_data, &nav_size)) {
        log.error("Navigation mesh: Detour could not pack the mesh (" + std::to_string(poly.p->nverts) +
                  " vertices; one mesh holds fewer than 65535)");
        return nullptr;
    }

    // The constructor is private, so make_unique cannot reach it. From here on the destructor
    // cleans up on the failing returns.
    std::unique_ptr<NavMesh> out(new NavMesh());
    out->settings_ = s;
    out->polygons_ = poly.p->npolys;
    out->bmin_ = Vec3(poly.p->bmin[0], poly.p->bmin[1], poly.p->bmin[2]);
    out->bmax_ = Vec3(poly.p->bmax[0], poly.p->bmax[1], poly.p->bmax[2]);
    out->mesh_ = dtAllocNavMesh();
    // The flag hands nav_data to the mesh, which frees it with the tile once init succeeds.
    if (!out->mesh_ || dtStatusFailed(out->mesh_->init(nav_data, nav_size, DT_TILE_FREE_DATA))) {
        dtFree(nav_data);   // only ours while the mesh did not take it
        log.error("Navigation mesh: Detour could not load the baked mesh");
        return nullptr;
    }
    out->query_ = dtAllocNavMeshQuery();
    if (!out->query_ || dtStatusFailed(out->query_->init(out->mesh_, kQueryNodes))) {
        log.error("Navigation mesh: out of memory for queries");
        return nullptr;
    }
    out->filter_ = std::make_unique<dtQueryFilter>();
    out->filter_->setIncludeFlags(kWalkableFlag);
    out->filter_->setExcludeFlags(0);
    return out;
}

// --- Queries ----------------------------------------------------------------------

std::uint32_t NavMesh::nearest_poly(Vec3 p, Vec3 search, Vec3& on_mesh) const {
    // Zero is Detour's null reference, and callers take it to mean that there is no surface here.
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return 0;
    dtPolyRef ref = 0;
    const Vec3 extents = glm::abs(search);
    // A search box with no polygon in it still counts as success and leaves ref at zero, so
    // callers test the reference and must not use on_mesh without one.
    if (dtStatusFailed(query_->findNearestPoly(data(p), data(extents), filter_.get(), &ref, data(on_mesh)))) return 0;
    return ref;
}

std::optional<Vec3> NavMesh::nearest_point(Vec3 p, Vec3 search) const {
    Vec3 on_mesh{0.0f};
    if (!nearest_poly(p, search, on_mesh)) return std::nullopt;
    return on_mesh;
}

NavPath NavMesh::find_path(Vec3 from, Vec3 to, Vec3 search) const {
    NavPath out;
    Vec3 start{0.0f}, end{0.0f};
    const dtPolyRef start_ref = nearest_poly(from, search, start);
    const dtPolyRef end_ref = nearest_poly(to, search, end);
    if (!start_ref || !end_ref) return out;

    dtPolyRef polys[kMaxPathPolys];
    int npolys = 0;
    const dtStatus st = query_->findPath(start_ref, end_ref, data(start), data(end), filter_.get(), polys, &npolys, kMaxPathPolys);
    if (dtStatusFailed(st) || npolys == 0) return out;
    // A partial path ends on the polygon nearest the goal; its last corner is the
    // closest reachable point there.
    Vec3 goal = end;
    const bool partial = polys[npolys - 1] != end_ref || dtStatusDetail(st, DT_PARTIAL_RESULT);
    // The straight path must end inside the last polygon it is given, so the goal is pulled onto
    // that polygon. When the goal's own polygon was reached, the snapped end is kept.
    if (polys[npolys - 1] != end_ref) query_->closestPointOnPoly(polys[npolys - 1], data(end), data(goal), nullptr);

    std::vector<float> corners(static_cast<std::size_t>(kMaxCorners) * 3);
    int ncorners = 0;
    // The polygons only form a corridor; this pulls a line tight through it, so that corners
    // appear just where the path has to turn.
    query_->findStraightPath(data(start), data(goal), polys, npolys, corners.data(), nullptr, nullptr, &ncorners, kMaxCorners);
    out.corners.reserve(static_cast<std::size_t>(ncorners));
    for (int i = 0; i < ncorners; ++i) {
        const auto k = static_cast<std::size_t>(i) * 3;
        out.corners.emplace_back(corners[k], corners[k + 1], corners[k + 2]);
    }
    out.status = ncorners == 0 ? NavPathStatus::Invalid : partial ? NavPathStatus::Partial : NavPathStatus::Complete;
    return out;
}

NavRaycastHit NavMesh::raycast(Vec3 from, Vec3 to, Vec3 search) const {
    NavRaycastHit out;
    Vec3 start{0.0f};
    const dtPolyRef start_ref = nearest_poly(from, search, start);
    // With no surface under the start, the ray counts as blocked at once, with zero distance and a
    // zero normal.
    if (!start_ref) {
        out.hit = true;
        out.position = from;
        return out;
    }
    float t = 0;
    Vec3 normal{0.0f};
    dtPolyRef polys[kMaxPathPolys];
    int npolys = 0;
    if (dtStatusFailed(query_->raycast(start_ref, data(start), data(to), filter_.get(), &t, data(normal), polys, &npolys, kMaxPathPolys))) {
        out.hit = true;
        out.position = start;
        return out;
    }
    // Detour reports a clear ray with t at its largest float.
    out.hit = t <= 1.0f;
    // From x = 0 to x = 10, a t of 0.25 stops at 2.5; a clear ray ends at the target itself.
    const float f = out.hit ? t : 1.0f;
    Vec3 p = start + (to - start) * f;
    // Detour casts the ray in the ground plane, so the height so far is only a point on the
    // straight line. It is replaced by the surface height in the last polygon crossed, or kept if
    // that lookup fails.
    if (npolys > 0) {
        float h = p.y;
        if (dtStatusSucceed(query_->getPolyHeight(polys[npolys - 1], data(p), &h))) p.y = h;
    }
    out.position = p;
    out.normal = normal;
    // Height is left out, so a ray up a ramp measures shorter than the slope it covers.
    out.distance = glm::length(Vec2(p.x - start.x, p.z - start.z));
    return out;
}

std::optional<Vec3> NavMesh::random_point(Random& random) const {
    // Set only around the Detour call and cleared straight after, so that draw never keeps a
    // pointer to a generator that has gone.
    g_draws = &random;
    dtPolyRef ref = 0;
    Vec3 p{0.0f};
    const dtStatus st = query_->findRandomPoint(filter_.get(), draw, &ref, data(p));
    g_draws = nullptr;
    if (dtStatusFailed(st) || !ref) return std::nullopt;
    return p;
}

std::optional<Vec3> NavMesh::random_point_around(Vec3 center, float radius, Random& random) const {
    Vec3 start{0.0f};
    const dtPolyRef start_ref = nearest_poly(center, Vec3(2, 4, 2), start);
    // Written as a negation so that a NaN radius is refused along with zero and negative ones.
    if (!start_ref || !(radius > 0)) return std::nullopt;
    g_draws = &random;
    dtPolyRef ref = 0;
    Vec3 p{0.0f};
    // The search spreads from the start polygon to connected ones that the circle touches, then
    // picks a point within one of them. The point can be reached from the centre but may lie
    // somewhat outside the radius when that polygon is large.
    const dtStatus st = query_->findRandomPointAroundCircle(start_ref, data(start), radius, filter_.get(), draw, &ref, data(p));
    g_draws = nullptr;
    if (dtStatusFailed(st) || !ref) return std::nullopt;
    return p;
}

}  // namespace engine
