#pragma once
// What a scene puts in front of the renderer: cameras, meshes (plain and
// skinned) and the sun, plus the look of the whole world (ambient light, fog).
// None of this needs a GL context, so headless runs and tests use it as is.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/engine.h"
#include "platform/core/ref.h"
#include "platform/render/material.h"
#include "platform/render/mesh.h"

namespace engine {

class Camera;
class MeshRenderer;
class SkinnedMeshRenderer;
class Light;

// A part of the window, as fractions of its width and height, from the top left.
struct ViewportRect {
    float x = 0, y = 0, width = 1, height = 1;
};

struct Ray {
    Vec3 origin{0.0f};
    Vec3 direction{0, 0, 1};
};

class Camera : public Component {
public:
    enum class Clear { Color, DepthOnly, Nothing };

    float field_of_view = 60;       // vertical, degrees
    float near_clip = 0.3f;
    float far_clip = 1000;
    Clear clear = Clear::Color;
    Vec4 clear_color{0.49f, 0.67f, 0.86f, 1.0f};
    ViewportRect viewport;          // a picture-in-picture view (a scope) takes a part
    float depth = 0;                // cameras draw lowest depth first; later ones on top
    std::uint32_t culling_mask = 0xffffffffu;   // bit n: draws objects on layer n

    Mat4 view_matrix() const;
    // `max_far` shortens the far plane (the player's draw distance); never lengthens it.
    Mat4 projection_matrix(float aspect, float max_far = 1e30f) const;
    // Width over height of this camera's part of a screen of that many pixels.
    float aspect(Vec2 screen) const;
    // Screen pixels (origin top left, y down) and, in z, the distance in front
    // of the camera (negative: behind it).
    Vec3 world_to_screen_point(Vec3 world, Vec2 screen) const;
    Ray screen_point_to_ray(Vec2 pixel, Vec2 screen) const;

    // The enabled camera tagged "MainCamera", else the first enabled camera; null without one.
    static Camera* main(Engine& engine);

    void on_enable() override;
    void on_disable() override;
};

class MeshRenderer : public Component {
public:
    std::shared_ptr<const Mesh> mesh;
    // One per submesh; the last one serves the submeshes past the end.
    std::vector<std::shared_ptr<const Material>> materials;
    bool cast_shadows = true;
    // Level geometry that never moves: its shadow is drawn once and kept while
    // the view stays in the same place. Moving a static object leaves its old shadow.
    bool is_static = false;
    // Seen from farther than `far_distance` (to the nearest point of the
    // mesh's bounds), `far_mesh` is drawn instead: the same thing in fewer
    // triangles, or nothing when null. 0 keeps `mesh` at every distance.
    std::shared_ptr<const Mesh> far_mesh;
    float far_distance = 0;
    // Drawn as a fine mesh of holes, every other pixel, so what lies behind
    // shows through (someone standing between the camera and the hero).
    bool see_through = false;
    // Solid boxes this mesh draws whole and opaque, near and far, each the
    // unit cube (-0.5..0.5) placed in the object's space: whatever lies
    // wholly behind them is not drawn (a house's walls hide the garden behind).
    std::vector<Mat4> occluders;

    void set_material(std::shared_ptr<const Material> m) { materials = {std::move(m)}; }

    void on_enable() override;
    void on_disable() override;
};

// A mesh bent by bones: vertex positions follow `bones[joint]`'s placement
// relative to its bind pose. The object's own transform is not applied.
class SkinnedMeshRenderer : public Component {
public:
    std::shared_ptr<const Mesh> mesh;
    std::vector<std::shared_ptr<const Material>> materials;
    std::vector<Ref<GameObject>> bones;
    std::vector<Mat4> inverse_bind;   // one per bone: world-to-bone in the bind pose
    bool cast_shadows = true;
    float bounds_padding = 0.6f;      // how far the skin reaches past the bones, for culling
    bool see_through = false;         // as a MeshRenderer's

    void set_material(std::shared_ptr<const Material> m) { materials = {std::move(m)}; }

    // bone world matrix × inverse bind, one per bone; a missing bone keeps the bind pose.
    void bone_matrices(std::vector<Mat4>& out) const;
    // Around the bones' positions, padded; empty without bones.
    Bounds world_bounds() const;
    // Either or both of the two above, the bones' chains walked once for both.
    void pose(std::vector<Mat4>* palette, Bounds* bounds) const;

    void on_enable() override;
    void on_disable() override;
};

// The sun: a directional light shining along its object's forward direction.
class Light : public Component {
public:
    Vec3 color{1.0f, 0.96f, 0.9f};
    float intensity = 0.85f;
    bool shadows = true;
    float shadow_strength = 0.55f;   // 0: no darkening, 1: black shadows

    Vec3 direction() const;

    void on_enable() override;
    void on_disable() override;
};

// The look of the whole world; a scene's builder sets it.
class RenderSettings : public EngineSystem {
public:
    explicit RenderSettings(Engine&) {}
    enum class Fog { Off, Linear, Exponential };

    Vec3 ambient{0.36f, 0.38f, 0.44f};
    Fog fog = Fog::Off;
    Vec3 fog_color{0.7f, 0.78f, 0.86f};
    float fog_start = 30, fog_end = 160;   // linear fog, metres from the camera
    float fog_density = 0.01f;             // exponential fog
    float shadow_distance = 35;            // the sun's shadows reach this far from the camera
};

// What is live to draw, kept by the components themselves as they are
// enabled and disabled, so a frame never walks the whole scene to find them.
class RenderWorld : public EngineSystem {
public:
    explicit RenderWorld(Engine&) {}

    const std::vector<Camera*>& cameras() const { return cameras_; }
    const std::vector<MeshRenderer*>& meshes() const { return meshes_; }
    const std::vector<SkinnedMeshRenderer*>& skinned() const { return skinned_; }
    // The first enabled light, or null.
    Light* sun() const { return lights_.empty() ? nullptr : lights_.front(); }

private:
    friend class Camera;
    friend class MeshRenderer;
    friend class SkinnedMeshRenderer;
    friend class Light;
    template <class T>
    static void add(std::vector<T*>& list, T* item) { list.push_back(item); }
    template <class T>
    static void remove(std::vector<T*>& list, T* item) {
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list[i] == item) {
                list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
                return;
            }
    }

    std::vector<Camera*> cameras_;
    std::vector<MeshRenderer*> meshes_;
    std::vector<SkinnedMeshRenderer*> skinned_;
    std::vector<Light*> lights_;
};

}  // namespace engine
