// Before each step: Bullet catches up with the scene (new and changed shapes,
// bodies, joints, and everything the game moved by hand).
#include "platform/physics/physics_impl.h"

namespace engine {

// --- Shapes ---------------------------------------------------------------------------

namespace {

// Turns s.desc and s.scale into a Bullet shape; the caller fills both in first. A mesh it cannot
// use leaves s.shape null: follow_static_colliders then keeps the collider out of the world, and a
// body's compound puts its placeholder in that slot.
void build_shape(ColliderState& s, Log& log) {
    // The shape goes before the mesh array, because a triangle shape keeps a plain pointer into
    // it.
    s.shape.reset();
    s.mesh.reset();
    const Vec3 sc = s.scale;
    const ShapeDesc& d = s.desc;
    switch (d.kind) {
        case ShapeDesc::Kind::Box: {
            // Bullet takes half extents: a size of 2 scaled by 3 gives 3.
            const Vec3 half(positive(d.size.x * sc.x) * 0.5f, positive(d.size.y * sc.y) * 0.5f,
                            positive(d.size.z * sc.z) * 0.5f);
            auto box = std::make_unique<btBoxShape>(to_bt(half));
            // The margin shrinks with the thinnest side, so a thin box is not mostly margin: a
            // smallest half extent of 0.1 gives 0.025, while 0.5 would give 0.125 and is held to
            // 0.04.
            box->setMargin(std::min(0.04f, 0.25f * std::min({half.x, half.y, half.z})));
            s.shape = std::move(box);
            break;
        }
        case ShapeDesc::Kind::Sphere:
            // A sphere has a single radius, so uneven scale cannot stretch it; one factor taken
            // from all three axes sizes it.
            s.shape = std::make_unique<btSphereShape>(positive(d.radius * max_abs(sc)));
            break;
        case ShapeDesc::Kind::Capsule: {
            const float r = positive(d.radius * std::max(std::fabs(sc.x), std::fabs(sc.z)));
            const float h = positive(d.height * std::fabs(sc.y));
            // The authored height runs from tip to tip, while Bullet wants only the part between
            // the two cap centres. Radius 0.5 and height 2 give 1; height 0.8 would give -0.2, is
            // held at 0, and the capsule becomes a ball.
            s.shape = std::make_unique<btCapsuleShape>(r, std::max(0.0f, h - 2 * r));
            break;
        }
        case ShapeDesc::Kind::Mesh: {
            const auto& v = *d.vertices;
            const auto& idx = *d.indices;
            // Checked up front because Bullet reads vertices through these indices without testing
            // them against the vertex count.
            bool ok = !v.empty() && !idx.empty() && idx.size() % 3 == 0;
            for (std::uint32_t i : idx) ok = ok && i < v.size();
            if (!ok) {
                log.error("MeshCollider on '" + s.collider->name() + "': needs triangles (three indices each, within " +
                          std::to_string(v.size()) + " vertices); it has " + std::to_string(idx.size()) +
                          " indices and collides with nothing");
                return;
            }
            // Bullet's vertex array copies nothing, so the scaled vertices and the indices live in
            // the collider's state. They must not be resized or freed while s.mesh and s.shape
            // point at them.
            s.mesh_vertices.clear();
            for (Vec3 p : v) {
                s.mesh_vertices.push_back(p.x * sc.x);
                s.mesh_vertices.push_back(p.y * sc.y);
                s.mesh_vertices.push_back(p.z * sc.z);
            }
            s.mesh_indices.assign(idx.begin(), idx.end());
            s.mesh = std::make_unique<btTriangleIndexVertexArray>(
                static_cast<int>(idx.size() / 3), s.mesh_indices.data(), static_cast<int>(3 * sizeof(int)),
                static_cast<int>(v.size()), s.mesh_vertices.data(), static_cast<int>(3 * sizeof(float)));
            // The bounding tree is built here from vertices already scaled, which is why a change
            // of scale needs a whole new shape.
            s.shape = std::make_unique<btBvhTriangleMeshShape>(s.mesh.get(), true);
            break;
        }
    }
}

}  // namespace

// --- Catching up with the scene --------------------------------------------------------

void PhysicsWorld::prepare() {
    Impl& w = *impl_;
    Log& log = engine_.log();
    // The order matters. Attaching needs the current shape kinds and the hierarchy changes noted
    // just before it; syncing bodies needs their lists of children; joints come last because their
    // frames are taken from where the bodies now stand.
    w.rebuild_changed_shapes(log);
    w.note_hierarchy_moves();
    w.attach_colliders(log);
    w.sync_bodies(log, gravity_);
    w.follow_static_colliders(log);
    w.connect_joints(log);
    w.prepared_frame = engine_.time().frame;
}

// Shapes whose authored size, scale or kind changed.
void PhysicsWorld::Impl::rebuild_changed_shapes(Log& log) {
    // Compares what each collider describes now with what its shape was last built from. A rebuilt
    // shape leaves dangling pointers in whatever used the old one, so each branch at the end sees
    // to it that the user is detached, pointed at the new shape, or marked for rebuilding.
    Impl& w = *this;
    for (auto& cp : w.colliders) {
        ColliderState& s = *cp;
        const ShapeDesc d = s.collider->describe();
        const Vec3 scale = s.collider->transform().lossy_scale();
        // The trigger flag counts although it does not alter the shape, because it decides whether
        // the collider rides in a body's compound or has an object of its own.
        if (s.built && same_shape(d, s.desc) && near(scale, s.scale) && s.trigger == s.collider->is_trigger) continue;
        const bool kind_changed = s.built && s.trigger != s.collider->is_trigger;
        s.desc = d;
        s.scale = scale;
        s.trigger = s.collider->is_trigger;
        s.built = true;
        build_shape(s, log);
        // NaN equals no position, so follow_static_colliders places the object again even if its
        // transform stood still; the offset depends on the scale, which may have changed.
        s.last_position = Vec3(NAN);
        // A new collider has no record yet and comes through here too, since kind_changed is false
        // until the first build.
        if (kind_changed || !s.record) {
            w.attach_dirty = true;
            detach(w, s);
        } else if (s.own) {
            s.own->object->setCollisionShape(s.shape.get());
            w.remove_from_world(*s.own);   // the broadphase keeps the old bounds otherwise
        } else if (s.body) {
            // sync_bodies replaces the body's shape later in the same prepare, whether that is a
            // compound or this shape used directly.
            s.body->shape_dirty = true;
        }
    }
}

// Colliders and bodies moved elsewhere in the hierarchy; bodies kept parents first.
void PhysicsWorld::Impl::note_hierarchy_moves() {
    Impl& w = *this;
    for (auto& cp : w.colliders)
        if (moved_in_hierarchy(cp->collider->transform(), cp->root, cp->depth)) w.attach_dirty = true;
    for (auto& bp : w.bodies) {
        // A copy is passed, so within this method the stored depth changes only in the reordering
        // below, where all of them are worked out together.
        int depth = bp->depth;
        if (moved_in_hierarchy(bp->rigidbody->transform(), bp->root, depth)) {
            w.attach_dirty = true;
            w.order_dirty = true;
        }
    }

    if (w.order_dirty) {
        // Every depth is worked out again, not just that of the body that moved, since moving one
        // object also shifts all the bodies beneath it.
        for (auto& b : w.bodies) b->depth = depth_of(b->rigidbody->transform());
        std::stable_sort(w.bodies.begin(), w.bodies.end(), [](const auto& a, const auto& b) {
            // Depth first, then id: a top-level body with id 9 comes before a child body with id
            // 2. step() writes transforms in this order; the other way round, a parent's move
            // would drag along a child that had already been placed.
            return a->depth != b->depth ? a->depth < b->depth : a->id < b->id;
        });
        w.order_dirty = false;
    }
}

// Which body each collider moves with.
void PhysicsWorld::Impl::attach_colliders(Log& log) {
    // Gives each collider one of two homes: a place in its body's compound, sharing the body's
    // record, or a static collision object of its own. Nothing happens unless something marked
    // attach_dirty.
    Impl& w = *this;
    if (w.attach_dirty) {
        w.attach_dirty = false;
        for (auto& cp : w.colliders) {
            ColliderState& s = *cp;
            // A null state_ means the body is not in the simulation, and the search goes on from
            // the parent of its object. With a collider under a switched-off body under a live
            // one, the live one gets it; with none left, it stands as static.
            Rigidbody* rb = s.collider->game_object().get_component_in_parent<Rigidbody>();
            while (rb && !rb->state_) {   // a body that is switched off does not count
                Transform* up = rb->transform().parent();
                rb = up ? up->game_object().get_component_in_parent<Rigidbody>() : nullptr;
            }
            BodyState* body = rb ? rb->state_ : nullptr;
            // The record is tested as well as the body, because a new static collider has a null
            // body on both sides and would otherwise be passed over.
            if (s.record && s.body == body) continue;
            detach(w, s);
            s.body = body;
            // Triggers need a no-response flag, which Bullet holds per object and not per child
            // shape, and its triangle mesh shape works only on objects that do not move by
            // simulation. Both therefore get their own object; a trigger still remembers its body
            // in s.body.
            const bool on_body = body && !s.trigger && s.desc.kind != ShapeDesc::Kind::Mesh;
            if (body && s.desc.kind == ShapeDesc::Kind::Mesh && !s.trigger && !s.warned) {
                s.warned = true;
                log.warning("MeshCollider on '" + s.collider->name() +
                            "' is static level geometry; it does not move with the body on '" +
                            body->rigidbody->name() + "'");
                s.body = nullptr;
            }
            if (on_body) {
                s.record = &body->record;
                body->children.push_back(&s);
                body->shape_dirty = true;
            } else {
                s.own = std::make_unique<Record>();
                s.own->single = &s;
                s.own->object = std::make_unique<btCollisionObject>();
                // The way back from a Bullet object to our record, so the record must live as long
                // as the object does.
                s.own->object->setUserPointer(s.own.get());
                if (s.shape) s.own->object->setCollisionShape(s.shape.get());
                int flags = s.own->object->getCollisionFlags() | btCollisionObject::CF_STATIC_OBJECT;
                if (s.trigger) {
                    // awake for good, so that a body asleep inside it still stays inside
                    flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
                    // step() calls a touch resting only when both sides are inactive, so a touch
                    // with a trigger keeps being told as a stay on each step.
                    s.own->object->setActivationState(DISABLE_DEACTIVATION);
                } else {
                    s.own->object->setActivationState(ISLAND_SLEEPING);   // only bodies wake contacts
                }
                s.own->object->setCollisionFlags(flags);
                s.record = s.own.get();
                s.last_position = Vec3(NAN);
            }
        }
        // A collider attached again lands at the end of the list, so children 5 and 3 are put back
        // as 3 and 5. The attach that appended it also marked the shape dirty, so the compound is
        // rebuilt in the new order.
        for (auto& b : w.bodies)   // compound order follows collider registration
            std::sort(b->children.begin(), b->children.end(),
                      [](const ColliderState* x, const ColliderState* y) { return x->id < y->id; });
    }
}

// Bodies: settings, compound shapes, and moves made by code.
void PhysicsWorld::Impl::sync_bodies(Log& log, Vec3 gravity) {
    // Carries each body's changes into Bullet: shape, settings, layers, then pose. Steps that need
    // the body taken out of the world and put back only set readd, so it happens once, at the end,
    // when everything else is in place.
    Impl& w = *this;
    for (auto& bp : w.bodies) {
        BodyState& b = *bp;
        Rigidbody& rb = *b.rigidbody;
        const Transform& t = rb.transform();
        const Vec3 p = t.position();
        const Quat q = t.rotation();
        // The whole body is skipped, not just its pose, so a new body with such a position is not
        // added until the position is usable again.
        if (!finite(p) || !finite(q)) {
            if (engine.first_time("physics-nan:" + rb.name()))
                log.error("Rigidbody on '" + rb.name() +
                          "': its object's position or rotation is not a number; "
                          "physics keeps the body where it was");
            continue;
        }
        bool readd = !b.record.in_world;

        // child colliders' places relative to the body
        bool children_moved = false;
        // Shared scratch space that runs parallel to b.children: every path through the loop below
        // must push exactly one pose, or the compound's indices slip.
        locals.clear();
        const Quat inv = glm::inverse(q);
        for (ColliderState* c : b.children) {
            const Transform& ct = c->collider->transform();
            Vec3 lp;
            Quat lq;
            // Skips the trip through world space, where rounding far from the origin could look
            // like a child that moved. Scale 2 and centre 0.5 give an offset of 1, however the
            // body is turned.
            if (&ct == &t && !t.parent()) {   // on the body's own object, at the top of the scene
                lp = t.local_scale() * c->collider->center;
                lq = quat_identity();
            } else {
                // World place brought back into the body's frame: for an unturned body at x = 10,
                // a centre at x = 12 gives 2. Scale is already in the shape, so only place and
                // rotation are left.
                lp = inv * (ct.transform_point(c->collider->center) - p);
                lq = glm::normalize(inv * ct.rotation());
            }
            if (!finite(lp) || !finite(lq)) {   // a child turned to nonsense keeps its last place
                locals.push_back(pose(finite(c->last_offset) ? c->last_offset : Vec3(0.0f), c->last_rotation));
                continue;
            }
            if (!near(lp, c->last_offset) || !near(lq, c->last_rotation)) children_moved = true;
            c->last_offset = lp;
            c->last_rotation = lq;
            locals.push_back(pose(lp, lq));
        }

        // One collider at the body's origin is used as it is: Bullet sweeps only
        // convex shapes, and single-shape bullets and balls are what must not tunnel.
        const bool direct = b.children.size() == 1 && b.children[0]->shape &&
                            near(b.children[0]->last_offset, Vec3(0.0f)) &&
                            near(b.children[0]->last_rotation, quat_identity());
        if (b.shape_dirty || children_moved || direct != b.direct) {
            // Only a compound whose children merely moved can be updated in place. A direct shape
            // has no child poses to update, so it takes the full path.
            const bool rebuild = b.shape_dirty || direct != b.direct || direct;
            b.shape_dirty = false;
            b.direct = direct;
            if (rebuild && !direct) {
                b.compound = std::make_unique<btCompoundShape>();
                for (std::size_t i = 0; i < b.children.size(); ++i) {
                    ColliderState* c = b.children[i];
                    // An unusable shape keeps its place in the compound so the indices hold.
                    b.compound->addChildShape(locals[i], c->shape ? c->shape.get() : b.placeholder.get());
                }
            } else if (!direct) {
                // The false puts off recomputing the bounds, which is done once after the loop
                // instead of once per child.
                for (std::size_t i = 0; i < b.children.size(); ++i)
                    b.compound->updateChildTransform(static_cast<int>(i), locals[i], false);
                b.compound->recalculateLocalAabb();
            }
            // Bullet needs some shape on every body, so one without colliders gets the
            // placeholder.
            btCollisionShape* shape = b.children.empty() ? static_cast<btCollisionShape*>(b.placeholder.get())
                                      : direct           ? b.children[0]->shape.get()
                                                         : b.compound.get();
            if (rebuild) {
                b.rb->setCollisionShape(shape);
                b.configured = false;   // mass properties follow the shape
                readd = true;
            } else if (b.record.in_world) {
                w.world.updateSingleAabb(b.rb);
                ++w.moving_version;
            }
        }

        // settings
        if (!b.configured || b.mass != rb.mass || b.kinematic != rb.is_kinematic || b.gravity != rb.use_gravity ||
            b.continuous != rb.continuous) {
            const bool kind_changed = b.configured && b.kinematic != rb.is_kinematic;
            b.configured = true;
            b.mass = rb.mass;
            b.kinematic = rb.is_kinematic;
            b.gravity = rb.use_gravity;
            b.continuous = rb.continuous;
            btCollisionShape* shape = b.rb->getCollisionShape();
            if (b.kinematic) {
                // Zero mass means infinite mass to Bullet: contacts cannot push the body, and it
                // goes only where its transform is put.
                b.rb->setMassProps(0, btVector3(0, 0, 0));
                b.rb->updateInertiaTensor();   // or contacts far from its origin would turn it, as it were
                b.rb->setCollisionFlags((b.rb->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT));
                b.rb->setLinearVelocity(btVector3(0, 0, 0));
                b.rb->setAngularVelocity(btVector3(0, 0, 0));
                b.rb->forceActivationState(DISABLE_DEACTIVATION);
            } else {
                // b.mass keeps the authored value rather than this one, so a refused mass of 0
                // does not count as a change on every later step.
                const float m = usable_mass(rb.mass);
                if (m != rb.mass && engine.first_time("physics-mass:" + rb.name()))
                    log.error("Rigidbody on '" + rb.name() + "': mass " + std::to_string(rb.mass) +
                              " is not above 0; it moves as 1 kg");
                btVector3 inertia(0, 0, 0);
                shape->calculateLocalInertia(m, inertia);
                // The kinematic flag and the zero mass have to go before activate(), which by
                // default does nothing for static and kinematic objects.
                b.rb->setCollisionFlags(b.rb->getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT);
                b.rb->setMassProps(m, inertia);
                b.rb->updateInertiaTensor();
                // Bullet's plain setActivationState refuses to leave DISABLE_DEACTIVATION, which
                // the kinematic branch set; without force the body could not fall asleep again.
                if (kind_changed) b.rb->forceActivationState(ACTIVE_TAG);
                b.rb->activate(true);
            }
            const int flags = b.rb->getFlags();
            // Adding a body to the world gives it the world's gravity unless this flag is set,
            // which would undo the zero below when the body is added again.
            b.rb->setFlags(b.gravity ? flags & ~BT_DISABLE_WORLD_GRAVITY : flags | BT_DISABLE_WORLD_GRAVITY);
            b.rb->setGravity(b.gravity && !b.kinematic ? to_bt(gravity) : btVector3(0, 0, 0));
            if (b.continuous && !b.children.empty()) {
                btVector3 lo, hi;
                shape->getAabb(btTransform::getIdentity(), lo, hi);
                // Half extents of 0.5, 1 and 2 give a radius of 0.45. The floor keeps very flat
                // bodies from a radius of nearly nothing: 0.001 counts as 0.005 and gives 0.0045.
                const btVector3 half = (hi - lo) * 0.5f;
                // a little inside the body, so that where the sweep stops it the shapes overlap
                b.sweep_radius = 0.9f * std::max(0.005f, std::min({half.x(), half.y(), half.z()}));
            } else {
                b.sweep_radius = 0;
            }
            // The complement differs from the wanted value in every bit, so the comparison further
            // down is sure to fail and set both factors again.
            b.constraints = ~rb.constraints;   // refresh below
            readd = true;
        }
        if (b.drag != rb.drag || b.angular_drag != rb.angular_drag) {
            b.drag = rb.drag;
            b.angular_drag = rb.angular_drag;
            // drag d slows by 1 / (1 + d·step) each step; Bullet scales by (1 − damping)^step
            auto damping = [](float d) {
                // Written as a negated test so that NaN, like zero and negative drag, means no
                // damping.
                if (!(d > 0)) return 0.0f;
                // With a step of 0.02 s, drag 5 should leave 1 / 1.1 = 0.909 of the speed each
                // step. Raised to the 50 steps of a second that is 0.0085, so the damping is
                // 0.9915, and Bullet's (1 - 0.9915)^0.02 comes back to 0.909.
                return std::clamp(1.0f - std::pow(1.0f / (1.0f + d * step_seconds), 1.0f / step_seconds), 0.0f, 1.0f);
            };
            b.rb->setDamping(damping(rb.drag), damping(rb.angular_drag));
        }
        if (b.constraints != rb.constraints) {
            b.constraints = rb.constraints;
            const std::uint32_t k = rb.constraints;
            auto free = [&](std::uint32_t bit) { return (k & bit) ? 0.0f : 1.0f; };
            // A factor of 0 shuts an axis out of the solver. step() multiplies the gathered forces
            // by the same factors, so a frozen axis does not pick up speed that way either.
            b.rb->setLinearFactor(btVector3(free(FreezePositionX), free(FreezePositionY), free(FreezePositionZ)));
            b.rb->setAngularFactor(btVector3(free(FreezeRotationX), free(FreezeRotationY), free(FreezeRotationZ)));
        }

        // layers of the colliders it carries
        std::uint32_t bits = 0;
        // One filter serves the whole body, so it is the union of its children's layers. It can
        // let through a pair whose own layers do not collide, which is why step() tests the layers
        // again for each pair of colliders.
        for (ColliderState* c : b.children) bits |= layer_bit(c->collider->game_object().layer());
        if (bits != b.record.layer_bits) {
            b.record.layer_bits = bits;
            b.record.collides_with = w.collides_with(bits);
            readd = true;
            // what it rested on may no longer hold it
            if (!b.kinematic) b.rb->activate(true);
        }

        // moved by code (or by animation, for kinematic bodies)
        const bool moved_by_code = !near(p, b.synced_position) || !near(q, b.synced_rotation);
        if (b.kinematic) {
            // Set on every step, even without a move. The interpolation transform is left alone
            // here, because Bullet works out a kinematic body's velocity from the difference
            // between the two.
            b.rb->setWorldTransform(pose(p, q));
        } else if (moved_by_code) {
            b.rb->setWorldTransform(pose(p, q));
            // Moved along with the body so the jump is not taken for motion. Its velocity is left
            // as it was: a falling body moved by code goes on falling.
            b.rb->setInterpolationWorldTransform(b.rb->getWorldTransform());
            b.rb->activate(true);
        }
        if (moved_by_code && b.record.in_world) {
            // casts before the next step see it where it now is
            w.world.updateSingleAabb(b.rb);
            ++w.moving_version;
        }
        // What the next prepare compares against. step() stores its own results in the same
        // fields, so only moves made by something else show up as moved by code.
        b.synced_position = p;
        b.synced_rotation = q;
        if (readd) {
            w.readd(b);
            b.record.in_world = true;
        }
    }
}

// Static and trigger colliders follow their transforms.
void PhysicsWorld::Impl::follow_static_colliders(Log& log) {
    // Handles colliders that have their own object; those in a compound are placed by sync_bodies.
    // Sleeping bodies do not notice a static object changing under them, so each such change wakes
    // its neighbours by hand.
    Impl& w = *this;
    for (auto& cp : w.colliders) {
        ColliderState& s = *cp;
        if (!s.own) continue;
        Record& r = *s.own;
        const std::uint32_t bits = layer_bit(s.collider->game_object().layer());
        bool readd = !r.in_world;
        if (bits != r.layer_bits) {
            // Done before the new bits are stored and the object is taken out, while the bodies
            // resting on it can still be found by where it is.
            if (r.in_world && !s.trigger) w.wake_bodies_near(*r.object);   // what rests on it may fall through now
            r.layer_bits = bits;
            r.collides_with = w.collides_with(bits);
            readd = true;
        }
        const Transform& t = s.collider->transform();
        const Vec3 p = t.position();
        const Quat q = t.rotation();
        // The centre is scaled first, then turned: centre (1, 0, 0) at scale 2 on an object turned
        // 90 degrees about y ends up at (0, 0, -2) from the object's position.
        const Vec3 offset = q * (s.scale * s.collider->center);
        if (!finite(p + offset) || !finite(q)) {
            if (engine.first_time("physics-nan:" + s.collider->name()))
                log.error("Collider on '" + s.collider->name() +
                          "': its position or rotation is not a number; "
                          "physics keeps it where it was");
        } else if (!near(p, s.last_position) || !near(q, s.last_rotation) || !near(offset, s.last_offset)) {
            s.last_position = p;
            s.last_rotation = q;
            s.last_offset = offset;
            // An object about to be added needs none of the updates below, since adding it works
            // out its bounds from the pose just set.
            const bool moved = r.in_world && !readd;
            // Has to come before setWorldTransform, while the object still has its old place and
            // bounds.
            if (moved && !s.trigger) w.wake_bodies_near(*r.object);   // what rested on it where it was
            r.object->setWorldTransform(pose(p + offset, q));
            if (moved) {
                w.world.updateSingleAabb(r.object.get());
                w.moved(r);
                if (!s.trigger) w.wake_bodies_near(*r.object);   // and what it arrives against
            }
        }
        // A mesh that could not be built. Its pose is still followed above, so it stands in the
        // right place once a usable shape arrives.
        if (!s.shape) {
            w.remove_from_world(r);
            continue;
        }
        if (readd) {
            // Also reached by objects that are not in the world yet, so remove_from_world has to
            // accept those.
            w.remove_from_world(r);
            w.add_to_world(r);
        }
    }
}

// Joints whose two bodies are both in the world.
void PhysicsWorld::Impl::connect_joints(Log& log) {
    Impl& w = *this;
    for (auto& jp : w.joints) {
        JointState& j = *jp;
        // A joint is built once. Later changes to its anchor, axis or limits do not reach Bullet
        // from here until the constraint is dropped.
        if (j.constraint) continue;
        Rigidbody* own = j.joint->get_component<Rigidbody>();
        Rigidbody* other = j.joint->connected_body.get();
        // A joint whose bodies are merely not in the simulation yet is passed over quietly and
        // tried again on the next prepare. Only a missing Rigidbody or an unset connected_body is
        // logged, once per joint.
        if (!own || !other || !own->state_ || !other->state_ || own == other) {
            if (!own || !j.joint->connected_body) {
                if (engine.first_time("joint:" + std::to_string(reinterpret_cast<std::uintptr_t>(j.joint)))) {
                    log.error(std::string("CharacterJoint on '") + j.joint->name() +
                              "': " + (!own ? "its object has no Rigidbody" : "connected_body is not set"));
                }
            }
            continue;
        }
        BodyState& a = *own->state_;
        BodyState& b = *other->state_;
        const Transform& ta = own->transform();
        const Transform& tb = other->transform();
        // The joint frame: x along the twist axis, placed at the anchor. Bullet holds
        // the twist within ± one span, so this object's frame is turned to the middle
        // of the authored range.
        const float low = std::min(j.joint->twist_low, j.joint->twist_high);
        // Limits given the wrong way round still work. A range of -20 to 70 gives a middle of 25
        // degrees and, at setLimit, a span of 45 to either side.
        const float high = std::max(j.joint->twist_low, j.joint->twist_high);
        const float middle = glm::radians(0.5f * (low + high));
        // An axis of almost no length cannot be normalized, so x stands in for it.
        const Vec3 axis = glm::length(j.joint->axis) > 1e-6f ? glm::normalize(j.joint->axis) : Vec3(1, 0, 0);
        const Quat frame_local = glm::rotation(Vec3(1, 0, 0), axis);
        const Vec3 world_anchor = ta.transform_point(j.joint->anchor);
        // The joint's frame in the world as the bodies stand now. Both sides are taken from it, so
        // the pose at the moment of connecting is the one that swing and twist are measured from.
        const Quat world_frame = ta.rotation() * frame_local;
        // Bullet bodies carry no scale, so the anchor is scaled here: 0.5 on an object of scale 2
        // lies 1 from the body's origin.
        const btTransform in_a =
            pose(j.joint->anchor * ta.lossy_scale(), frame_local * glm::angleAxis(-middle, Vec3(1, 0, 0)));
        const btTransform in_b = pose(glm::inverse(tb.rotation()) * (world_anchor - tb.position()),
                                      glm::inverse(tb.rotation()) * world_frame);
        j.constraint = std::make_unique<btConeTwistConstraint>(*a.rb, *b.rb, in_a, in_b);
        const float swing = glm::radians(std::clamp(std::fabs(j.joint->swing_limit), 0.0f, 180.0f));
        // The same swing both ways makes a round cone. The floor on the twist keeps equal limits,
        // such as 30 and 30, from giving a span of zero.
        j.constraint->setLimit(swing, swing, std::max(glm::radians(0.5f * (high - low)), 1e-3f));
        j.a = &a;
        j.b = &b;
        // Both bodies list the joint, because the constraint holds references to both and must be
        // gone before either of them is.
        a.joints.push_back(&j);
        b.joints.push_back(&j);
        w.add_joint_constraint(j);
    }
}


}  // namespace engine
