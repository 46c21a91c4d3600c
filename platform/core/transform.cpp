/*
 * Works out world placement from the local values, the only ones stored, by walking up the parent
 * chain on each call, and turns world values back into local ones when they are set. No world
 * value is cached, so moving a parent shows in its descendants at once, at a cost that grows with
 * depth. set_parent keeps the parent link, the parent's child list and the engine's roots in step.
 */
#include "platform/core/transform.h"

#include <algorithm>
#include <glm/gtc/matrix_transform.hpp>

#include "platform/core/engine.h"
#include "platform/core/game_object.h"

namespace engine {

namespace {
// Divides per component, and a zero divisor hands back the dividend: (2, 3, 4) by (4, 0, 2) gives
// (0.5, 3, 2), not an infinity.
Vec3 safe_div(Vec3 a, Vec3 b) {
    auto d = [](float x, float y) { return y == 0.0f ? x : x / y; };
    return {d(a.x, b.x), d(a.y, b.y), d(a.z, b.z)};
}
}  // namespace

void Transform::set_parent(Transform* new_parent, bool keep_world) {
    if (new_parent == parent_) return;
    // A loop in the parent links would keep walks such as root() from ever ending. is_child_of
    // leaves out the object itself, hence the separate test.
    if (new_parent && (new_parent == this || new_parent->is_child_of(*this))) {
        owner_.engine().log().error("cannot parent '" + owner_.name() + "' under its own descendant '" +
                                    new_parent->game_object().name() + "'");
        return;
    }
    // Read before the links change, because these are worked out through the old parent.
    const Vec3 world_pos = position();
    const Quat world_rot = rotation();
    const Vec3 world_scale = lossy_scale();

    Engine& engine = owner_.engine();
    if (parent_) {
        parent_->detach_child(this);
    } else {
        engine.remove_root(owner_);
    }
    parent_ = new_parent;
    if (parent_) {
        parent_->children_.push_back(this);
        engine.add_root(owner_, nullptr);   // only moves the subtree into the parent's scene
    } else {
        engine.add_root(owner_, owner_.scene_);
    }

    // The links are the new ones by now, so the setters convert into the new parent's space. A
    // world scale of 2 under a parent of scale 4 becomes a local 0.5. Without keep_world the local
    // values stay and the object may jump.
    if (keep_world) {
        set_position(world_pos);
        set_rotation(world_rot);
        local_scale_ = parent_ ? safe_div(world_scale, parent_->lossy_scale()) : world_scale;
    }
    engine.activation_changed(owner_);
}

void Transform::detach_child(Transform* c) {
    children_.erase(std::remove(children_.begin(), children_.end(), c), children_.end());
}

Transform& Transform::root() {
    Transform* t = this;
    while (t->parent_) t = t->parent_;
    return *t;
}

// Goes down one name per round: "Arm/Hand" finds the child Arm, then Hand under it. The first
// sibling with a matching name is taken, with no return to try a later one. An empty path gives
// null.
Transform* Transform::find(std::string_view path) const {
    const Transform* at = this;
    while (!path.empty()) {
        const auto slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        const Transform* next = nullptr;
        for (Transform* c : at->children_)
            if (c->owner_.name() == part) {
                next = c;
                break;
            }
        if (!next) return nullptr;
        at = next;
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return at == this ? nullptr : const_cast<Transform*>(at);
}

// A child's whole subtree is searched before its next sibling, so a deep match under the first
// child beats the second child itself.
Transform* Transform::find_deep(std::string_view name) const {
    for (Transform* c : children_) {
        if (c->owner_.name() == name) return c;
        if (Transform* t = c->find_deep(name)) return t;
    }
    return nullptr;
}

bool Transform::is_child_of(const Transform& ancestor) const {
    for (const Transform* t = parent_; t; t = t->parent_)
        if (t == &ancestor) return true;
    return false;
}

// A root has no sibling list here and reads 0, the same as a first child.
std::size_t Transform::sibling_index() const {
    const auto& list = parent_ ? parent_->children_ : std::vector<Transform*>{};
    auto it = std::find(list.begin(), list.end(), this);
    return it == list.end() ? 0 : static_cast<std::size_t>(it - list.begin());
}

void Transform::set_sibling_index(std::size_t i) {
    if (!parent_) return;
    auto& list = parent_->children_;
    // Taken out first, so i counts places among the others: moving a to 1 in [a, b, c] gives [b,
    // a, c]. An i past the end means last.
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(std::min(i, list.size())), this);
}

// Applied to a point, this scales first, then rotates, then moves.
Mat4 Transform::local_matrix() const {
    Mat4 m = glm::translate(Mat4(1.0f), local_position_);
    m *= glm::mat4_cast(local_rotation_);
    return glm::scale(m, local_scale_);
}

Mat4 Transform::local_to_world() const {
    return parent_ ? parent_->local_to_world() * local_matrix() : local_matrix();
}

Mat4 Transform::world_to_local() const { return glm::inverse(local_to_world()); }

Vec3 Transform::position() const {
    if (!parent_) return local_position_;
    return Vec3(parent_->local_to_world() * Vec4(local_position_, 1.0f));
}

Quat Transform::rotation() const {
    return parent_ ? glm::normalize(parent_->rotation() * local_rotation_) : local_rotation_;
}

// A plain product of scales that ignores rotation, so it is only approximate when a turned child
// sits under an unevenly scaled parent.
Vec3 Transform::lossy_scale() const { return parent_ ? parent_->lossy_scale() * local_scale_ : local_scale_; }

void Transform::set_position(Vec3 p) {
    local_position_ = parent_ ? Vec3(parent_->world_to_local() * Vec4(p, 1.0f)) : p;
}

void Transform::set_rotation(Quat q) {
    local_rotation_ = parent_ ? glm::normalize(glm::inverse(parent_->rotation()) * q) : glm::normalize(q);
}

Vec3 Transform::transform_point(Vec3 local) const { return Vec3(local_to_world() * Vec4(local, 1.0f)); }

Vec3 Transform::inverse_transform_point(Vec3 world) const { return Vec3(world_to_local() * Vec4(world, 1.0f)); }

// A local delta is turned by the rotation but not scaled, so its length stays in world units.
void Transform::translate(Vec3 delta, bool in_world) {
    set_position(position() + (in_world ? delta : rotation() * delta));
}

void Transform::rotate(Vec3 degrees, bool in_world) {
    const Quat r = quat_from_euler(degrees);
    if (in_world) {
        set_rotation(r * rotation());
    } else {
        // Multiplying on the right turns about the object's own axes; the world branch multiplies
        // on the left.
        local_rotation_ = glm::normalize(local_rotation_ * r);
    }
}

void Transform::rotate_around(Vec3 point, Vec3 axis, float degrees) {
    const Quat r = quat_angle_axis(degrees, axis);
    set_position(point + r * (position() - point));
    set_rotation(r * rotation());
}

void Transform::look_at(Vec3 target, Vec3 world_up) {
    const Vec3 d = target - position();
    // Closer than about 1e-6 units there is no usable direction, so the rotation is left as it
    // was.
    if (glm::dot(d, d) < 1e-12f) return;
    set_rotation(quat_look_rotation(d, world_up));
}

}  // namespace engine
