/*
 * Implements the camera's projections, the posing of skinned meshes and the upkeep of
 * RenderWorld's lists. Each component adds itself to its list in on_enable and takes itself out in
 * on_disable; the lists hold raw pointers, so a component must be disabled before it is destroyed.
 * They keep the order of enabling, which Camera::main falls back on when no camera has the tag.
 * World-to-screen and screen-to-ray conversions are built on the same view and projection
 * matrices.
 */
#include "platform/render/components.h"

#include <glm/ext/matrix_clip_space.hpp>

#include "platform/core/game_object.h"

namespace engine {

// --- Camera -----------------------------------------------------------------

Mat4 Camera::view_matrix() const {
    // This inverts a move and a turn: shift by minus the position, then turn by the conjugate,
    // which is the inverse only for a unit quaternion. Scale plays no part.
    const Transform& t = transform();
    const Mat4 rotation = glm::mat4_cast(glm::conjugate(t.rotation()));
    return glm::translate(rotation, -t.position());
}

Mat4 Camera::projection_matrix(float aspect, float max_far) const {
    const float fov = glm::radians(glm::clamp(field_of_view, 1.0f, 179.0f));
    const float n = std::max(near_clip, 0.001f);
    // The far plane is kept just past the near one, since equal planes would divide by zero: near
    // 0.3 with max_far 0.1 gives a far of 0.3003.
    const float f = std::max(std::min(far_clip, max_far), n * 1.001f);
    return glm::perspectiveLH_NO(fov, aspect > 0 ? aspect : 1.0f, n, f);
}

float Camera::aspect(Vec2 screen) const {
    const float w = screen.x * viewport.width, h = screen.y * viewport.height;
    return h > 0 ? w / h : 1.0f;
}

Vec3 Camera::world_to_screen_point(Vec3 world, Vec2 screen) const {
    const Vec4 clip = projection_matrix(aspect(screen)) * view_matrix() * Vec4(world, 1.0f);
    const float distance = glm::dot(world - transform().position(), transform().forward());
    // A point level with the camera has w near 0 and no place on the screen. Behind the camera w
    // is negative and x and y come out mirrored, so callers must look at z first.
    if (std::abs(clip.w) < 1e-6f) return {0, 0, distance};
    const Vec2 ndc = Vec2(clip) / clip.w;
    const float x = (viewport.x + (ndc.x * 0.5f + 0.5f) * viewport.width) * screen.x;
    // Clip space has y up and the screen y down: ndc.y = 1 with viewport.y 0.25 on a screen 800
    // pixels high gives 200.
    const float y = (viewport.y + (0.5f - ndc.y * 0.5f) * viewport.height) * screen.y;
    return {x, y, distance};
}

Ray Camera::screen_point_to_ray(Vec2 pixel, Vec2 screen) const {
    const float fx = screen.x > 0 ? pixel.x / screen.x : 0.5f;
    const float fy = screen.y > 0 ? pixel.y / screen.y : 0.5f;
    const float nx = (viewport.width > 0 ? (fx - viewport.x) / viewport.width : 0.5f) * 2.0f - 1.0f;
    const float ny = 1.0f - (viewport.height > 0 ? (fy - viewport.y) / viewport.height : 0.5f) * 2.0f;
    const Mat4 inverse = glm::inverse(projection_matrix(aspect(screen)) * view_matrix());
    // Depths -1 and 1 are this projection's near and far planes, so the ray starts on the near
    // plane and not at the camera.
    Vec4 a = inverse * Vec4(nx, ny, -1, 1), b = inverse * Vec4(nx, ny, 1, 1);
    a /= a.w;
    b /= b.w;
    return {Vec3(a), glm::normalize(Vec3(b - a))};
}

Camera* Camera::main(Engine& engine) {
    RenderWorld* world = engine.find_system<RenderWorld>();
    if (!world) return nullptr;
    for (Camera* c : world->cameras())
        if (c->game_object().compare_tag("MainCamera")) return c;
    return world->cameras().empty() ? nullptr : world->cameras().front();
}

void Camera::on_enable() { RenderWorld::add(engine().system<RenderWorld>().cameras_, this); }
void Camera::on_disable() { RenderWorld::remove(engine().system<RenderWorld>().cameras_, this); }

// --- Meshes -----------------------------------------------------------------

void MeshRenderer::on_enable() { RenderWorld::add(engine().system<RenderWorld>().meshes_, this); }
void MeshRenderer::on_disable() { RenderWorld::remove(engine().system<RenderWorld>().meshes_, this); }

namespace {

// World matrices with each transform worked out once: a skeleton's bones
// share most of their chain up to the scene's root, and asking every bone on
// its own walks that chain again for each. Each matrix is the same product
// Transform::local_to_world() forms.
class WorldMatrices {
public:
    Mat4 of(const Transform& t) {
        // Entries are found by address and never refreshed, so a cache is good only while no
        // transform changes; pose makes a new one for each call.
        for (const auto& [known, m] : known_)
            if (known == &t) return m;
        const Mat4 m = t.parent() ? of(*t.parent()) * t.local_matrix() : t.local_matrix();
        known_.emplace_back(&t, m);
        return m;
    }
    // As Transform::position() forms it.
    Vec3 position_of(const Transform& t) {
        return t.parent() ? Vec3(of(*t.parent()) * Vec4(t.local_position(), 1.0f)) : t.local_position();
    }

private:
    std::vector<std::pair<const Transform*, Mat4>> known_;
};

}  // namespace

void SkinnedMeshRenderer::pose(std::vector<Mat4>* palette, Bounds* bounds) const {
    WorldMatrices world;
    if (palette) {
        palette->resize(bones.size());
        for (std::size_t i = 0; i < bones.size(); ++i) {
            GameObject* bone = bones[i].get();
            // Bones past the end of inverse_bind use the identity here, and a null bone gets an
            // identity entry whatever its bind matrix.
            const Mat4 bind = i < inverse_bind.size() ? inverse_bind[i] : Mat4(1.0f);
            (*palette)[i] = bone ? world.of(bone->transform()) * bind : Mat4(1.0f);
        }
    }
    if (bounds) {
        Bounds b;
        for (const Ref<GameObject>& bone : bones)
            if (GameObject* g = bone.get()) b.add(world.position_of(g->transform()));
        // Only a box that holds a bone is padded; with no live bones the caller gets it back
        // empty.
        if (!b.empty()) {
            b.min -= Vec3(bounds_padding);
            b.max += Vec3(bounds_padding);
        }
        *bounds = b;
    }
}

void SkinnedMeshRenderer::bone_matrices(std::vector<Mat4>& out) const { pose(&out, nullptr); }

Bounds SkinnedMeshRenderer::world_bounds() const {
    Bounds b;
    pose(nullptr, &b);
    return b;
}

void SkinnedMeshRenderer::on_enable() { RenderWorld::add(engine().system<RenderWorld>().skinned_, this); }
void SkinnedMeshRenderer::on_disable() { RenderWorld::remove(engine().system<RenderWorld>().skinned_, this); }

// --- Light ------------------------------------------------------------------

Vec3 Light::direction() const { return transform().forward(); }

// When the first light in the list is disabled, the next one in order becomes the sun.
void Light::on_enable() { RenderWorld::add(engine().system<RenderWorld>().lights_, this); }
void Light::on_disable() { RenderWorld::remove(engine().system<RenderWorld>().lights_, this); }

}  // namespace engine
