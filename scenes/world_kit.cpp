/*
 * Makes simple scenery objects under a parent: an empty child, a coloured box and a tree assembled
 * from two child objects. Both shape builders go through child(), so positions are local to the
 * parent.
 */
#include "scenes/world_kit.h"

#include "platform/physics/physics.h"
#include "platform/render/components.h"
#include "platform/render/material.h"
#include "platform/render/mesh.h"

namespace scenes {

using namespace engine;

GameObject& child(Engine& e, GameObject& parent, const std::string& name, Vec3 local, bool active) {
    GameObject& o = e.create_object(name, &parent.transform());
    o.transform().set_local_position(local);
    o.set_active(active);
    return o;
}

GameObject& block(Engine& e, GameObject& parent, const std::string& name, Vec3 centre, Vec3 size, Vec4 colour,
                  bool solid) {
    // The centre is local to the parent, and the object starts active by default.
    GameObject& o = child(e, parent, name, centre);
    auto& r = o.add_component<MeshRenderer>();
    r.mesh = Mesh::box(size);
    r.set_material(Material::colored(colour, name));
    r.is_static = true;   // scenery never moves: its shadow is drawn once
    // The collider takes the mesh's size, so what is seen and what is bumped into match; without
    // `solid` the box is only drawn.
    if (solid) o.add_component<BoxCollider>().size = size;
    return o;
}

GameObject& tree(Engine& e, GameObject& parent, const std::string& name, Vec3 foot) {
    // Trunk and crown hang from this empty object at the foot, so moving it moves the whole tree.
    // No collider is added to either.
    GameObject& t = child(e, parent, name, foot);
    GameObject& trunk = child(e, t, "Trunk", {0, 1.0f, 0});
    auto& tr = trunk.add_component<MeshRenderer>();
    tr.mesh = Mesh::cylinder(0.25f, 2.0f, 10);
    tr.set_material(Material::colored({0.5f, 0.34f, 0.22f, 1}, "bark"));
    tr.is_static = true;
    GameObject& crown = child(e, t, "Crown", {0, 2.8f, 0});
    auto& cr = crown.add_component<MeshRenderer>();
    cr.mesh = Mesh::sphere(1.4f, 14, 10);
    cr.set_material(Material::colored({0.32f, 0.62f, 0.3f, 1}, "leaves"));
    cr.is_static = true;
    return t;
}

}  // namespace scenes
