/*
 * Checks rotation maths and the transform hierarchy with numbers that can be worked out by hand,
 * then that a handle does not follow its slot to a new object. Tests that need a world build their
 * own, so error counts start at zero. Vectors are compared within a tolerance, as rotating through
 * quaternions leaves small rounding errors.
 */
#include <gtest/gtest.h>

#include "probe.h"

using namespace engine;
using test::World;

namespace {

void expect_near(Vec3 a, Vec3 b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

TEST(Math, EulerDegreesRoundTrip) {
    const Vec3 cases[] = {{0, 0, 0}, {0, 90, 0}, {30, 45, 60}, {10, 200, 350}, {89, 10, 0}, {300, 0, 15}};
    for (Vec3 e : cases) {
        const Quat q = quat_from_euler(e);
        const Quat back = quat_from_euler(euler_from_quat(q));
        // q and -q are the same rotation, hence the absolute value. Rotations are compared rather
        // than angles, because different angles can mean the same turn, as -90 and 270 do below.
        EXPECT_NEAR(std::abs(glm::dot(q, back)), 1.0f, 1e-5f) << e.x << "," << e.y << "," << e.z;
    }
    // a positive yaw turns forward toward +x; pitch 90 looks down
    expect_near(quat_from_euler({0, 90, 0}) * vec3_forward, {1, 0, 0});
    expect_near(quat_from_euler({90, 0, 0}) * vec3_forward, {0, -1, 0});
    expect_near(euler_from_quat(quat_from_euler({0, -90, 0})), {0, 270, 0});
    expect_near(quat_look_rotation({1, 0, 0}) * vec3_forward, {1, 0, 0});
}

TEST(Transform, WorldAndLocalFollowTheParent) {
    World w;
    GameObject& parent = w.engine.create_object("P");
    parent.transform().set_position({10, 0, 0});
    parent.transform().set_euler_angles({0, 90, 0});
    parent.transform().set_local_scale({2, 2, 2});
    GameObject& child = w.engine.create_object("C", &parent.transform());
    child.transform().set_local_position({0, 0, 1});
    // The child's 1 along z is doubled by the parent's scale, turned to +x by its yaw and added to
    // its position: 10 + 2 = 12.
    expect_near(child.transform().position(), {12, 0, 0});
    expect_near(child.transform().forward(), {1, 0, 0});
    expect_near(child.transform().lossy_scale(), {2, 2, 2});

    child.transform().set_position({10, 4, 0});
    // The world offset of 4 lies along the yaw axis, so rotation leaves it alone and the scale
    // halves it to 2.
    expect_near(child.transform().local_position(), {0, 2, 0});
    expect_near(parent.transform().inverse_transform_point(child.transform().position()), {0, 2, 0});

    // re-parenting keeps the world placement unless told otherwise
    GameObject& other = w.engine.create_object("O");
    child.transform().set_parent(&other.transform());
    expect_near(child.transform().position(), {10, 4, 0});
    expect_near(child.transform().forward(), {1, 0, 0});
    child.transform().set_parent(&parent.transform(), false);
    // Under the unmoved "O" the local position equalled the world one, 10, 4, 0; passing false
    // keeps those numbers as they are under the new parent.
    expect_near(child.transform().local_position(), {10, 4, 0});

    // a cycle is refused
    parent.transform().set_parent(&child.transform());
    EXPECT_EQ(parent.transform().parent(), nullptr);
    EXPECT_EQ(w.services.log.count(LogLevel::Error), 1u);
}

TEST(Transform, ReparentingUnderAnInactiveObjectDeactivates) {
    World w;
    GameObject& off = w.engine.create_object("Off");
    off.set_active(false);
    GameObject& o = w.engine.create_object("O");
    // The object's own switch is never touched: it is inactive only through its parent, so taking
    // it out again is enough to bring it back.
    o.transform().set_parent(&off.transform());
    EXPECT_FALSE(o.active_in_hierarchy());
    o.transform().set_parent(nullptr);
    EXPECT_TRUE(o.active_in_hierarchy());
}

TEST(Handles, EmptyStaleAndReusedSlots) {
    World w;
    Ref<GameObject> none;
    EXPECT_FALSE(none);
    GameObject& a = w.engine.create_object("A");
    Ref<GameObject> ra = &a;
    w.engine.destroy(a);
    w.frames(1);
    GameObject& b = w.engine.create_object("B");   // likely takes the freed slot
    Ref<GameObject> rb = &b;
    EXPECT_FALSE(ra) << "an old handle never finds the new occupant";
    EXPECT_TRUE(rb);
    EXPECT_EQ(rb->name(), "B");
}

}  // namespace
