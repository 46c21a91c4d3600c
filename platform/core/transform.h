/*
 * Keeps an object's local placement and its links to parent and children; the world-space calls
 * derive their results from these. Local getters and setters touch only the fields here, while
 * world ones go through the parent chain. For a root the two are the same.
 */
#pragma once
// Position, rotation and scale of a scene object, relative to its parent.
#include <string_view>
#include <vector>

#include "platform/core/math.h"

namespace engine {

class GameObject;

// Copying is deleted because the parent and the children hold pointers to this very object.
class Transform {
public:
    explicit Transform(GameObject& owner) : owner_(owner) {}
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;

    GameObject& game_object() const { return owner_; }

    // Hierarchy
    Transform* parent() const { return parent_; }
    // Keeps the world placement by default, like dragging in an editor.
    void set_parent(Transform* new_parent, bool keep_world = true);
    Transform& root();
    std::size_t child_count() const { return children_.size(); }
    // Null when i is past the last child.
    Transform* child(std::size_t i) const { return i < children_.size() ? children_[i] : nullptr; }
    // This is the live list: reparenting or reordering a child while looping over it upsets the
    // loop, so copy it first.
    const std::vector<Transform*>& children() const { return children_; }
    // Direct child by name, or a path of names "Arm/Hand". Inactive children count too.
    Transform* find(std::string_view name_or_path) const;
    // Any descendant by name, depth first.
    Transform* find_deep(std::string_view name) const;
    bool is_child_of(const Transform& ancestor) const;
    std::size_t sibling_index() const;
    void set_sibling_index(std::size_t i);

    // Local placement
    Vec3 local_position() const { return local_position_; }
    Quat local_rotation() const { return local_rotation_; }
    Vec3 local_scale() const { return local_scale_; }
    void set_local_position(Vec3 p) { local_position_ = p; }
    // Normalized because turning a quaternion into a matrix assumes unit length.
    void set_local_rotation(Quat q) { local_rotation_ = glm::normalize(q); }
    void set_local_scale(Vec3 s) { local_scale_ = s; }
    Vec3 local_euler_angles() const { return euler_from_quat(local_rotation_); }
    void set_local_euler_angles(Vec3 degrees) { local_rotation_ = quat_from_euler(degrees); }

    // World placement
    Vec3 position() const;
    Quat rotation() const;
    Vec3 lossy_scale() const;
    void set_position(Vec3 p);
    void set_rotation(Quat q);
    Vec3 euler_angles() const { return euler_from_quat(rotation()); }
    void set_euler_angles(Vec3 degrees) { set_rotation(quat_from_euler(degrees)); }
    // Either order would do, as each setter depends on the parent and not on the other value.
    void set_position_and_rotation(Vec3 p, Quat q) { set_position(p); set_rotation(q); }

    Vec3 forward() const { return rotation() * vec3_forward; }
    Vec3 right() const { return rotation() * vec3_right; }
    Vec3 up() const { return rotation() * vec3_up; }

    Mat4 local_matrix() const;
    Mat4 local_to_world() const;
    Mat4 world_to_local() const;
    Vec3 transform_point(Vec3 local) const;
    Vec3 inverse_transform_point(Vec3 world) const;
    // Directions are only rotated, never moved or scaled, so they keep their length, unlike
    // transform_point.
    Vec3 transform_direction(Vec3 local) const { return rotation() * local; }
    Vec3 inverse_transform_direction(Vec3 world) const { return glm::inverse(rotation()) * world; }

    void translate(Vec3 delta, bool in_world = false);
    // Turns by Euler degrees, about local axes by default.
    void rotate(Vec3 degrees, bool in_world = false);
    void rotate_around(Vec3 point, Vec3 axis, float degrees);
    void look_at(Vec3 world_target, Vec3 world_up = vec3_up);

private:
    friend class GameObject;
    friend class Engine;
    void detach_child(Transform* c);

    // A reference, so the owner is fixed for life and must outlive this transform.
    GameObject& owner_;
    // Null for a root.
    Transform* parent_ = nullptr;
    // In sibling order. Each entry's parent_ must point back here, so change both sides together.
    std::vector<Transform*> children_;
    Vec3 local_position_{0.0f};
    Quat local_rotation_ = quat_identity();
    Vec3 local_scale_{1.0f};
};

}  // namespace engine
