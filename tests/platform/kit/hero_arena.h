#pragma once
// A small arena for the hero's tests: open ground, and around it a box to
// jump onto, a low step, a thin wall, a low ceiling and a high platform. The
// hero is the real one (build_hero), driven through the input layer.
#include <gtest/gtest.h>

#include <string>

#include "platform/core/engine.h"
#include "platform/kit/hero_prefab.h"
#include "platform/kit/third_person_camera.h"
#include "platform/kit/third_person_controller.h"
#include "platform/kit/third_person_input.h"
#include "platform/physics/physics.h"

namespace engine::test {

struct HeroArena {
    // Where the pieces stand (the ground's top is y = 0; the hero faces +z).
    static constexpr float box_front = 1.5f;     // the 0.5 m box spans z 1.5..3.5 at x in -1..1
    static constexpr float wall_face = 3.0f;     // a thin wall (0.1 m) whose near face is x = 3, z -2..2
    static constexpr float ceiling_x = -10;      // a 1.3 m high ceiling over x -11..-9, z 0..4
    static constexpr float step_z = -5;          // a 0.3 m step spans z -9..-5, x -1..1 (the hero walks -z)
    static constexpr float platform_x = 10;      // a 2 m platform over x 10..14, z -2..2

    RecordingServices services;
    Engine engine{services.view()};
    PhysicsWorld& world = engine.system<PhysicsWorld>();
    GameObject* hero = nullptr;
    ThirdPersonController* cc = nullptr;
    MeleeCombatInput* in = nullptr;
    ThirdPersonCamera* cam = nullptr;

    HeroArena() {
        box("Ground", {0, -0.5f, 0}, {60, 1, 60});
        box("Box", {0, 0.25f, box_front + 1}, {2, 0.5f, 2});
        box("Wall", {wall_face + 0.05f, 1.5f, 0}, {0.1f, 3, 4});
        box("Ceiling", {ceiling_x, 1.3f + 0.1f, 2}, {2, 0.2f, 4});
        box("Step", {0, 0.15f, step_z - 2}, {2, 0.3f, 4});
        box("Platform", {platform_x + 2, 1, 0}, {4, 2, 4});
        hero = &build_hero(engine, {0, 0, 0});
        cc = hero->get_component<ThirdPersonController>();
        in = hero->get_component<MeleeCombatInput>();
        cam = engine.find_object_of_type<ThirdPersonCamera>();
        frames(3);
    }

    GameObject& box(std::string name, Vec3 centre, Vec3 size) {
        GameObject& o = engine.create_object(std::move(name));
        o.transform().set_position(centre);
        o.add_component<BoxCollider>().size = size;
        return o;
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine.step(1.0 / 60);
    }
    Input& input() { return engine.input(); }
    Vec3 at() const { return hero->transform().position(); }
    // Places her (standing still, facing `yaw` degrees) and lets a frame settle.
    void place(Vec3 where, float yaw = 0) {
        hero->transform().set_position(where);
        hero->transform().set_rotation(quat_angle_axis(yaw, vec3_up));
        if (cam) cam->init();
        frames(2);
    }
    // One key press: down for a frame, then up.
    void tap(const char* key) {
        input().press_key(key);
        frames(1);
        input().release_key(key);
    }
};

}  // namespace engine::test
