// Particles and point lights, drawn offscreen on a real GLES 3 context (the
// software rasteriser here) and read back.
#include <gtest/gtest.h>

#include "picture.h"
#include "platform/core/engine.h"
#include "platform/render/components.h"
#include "platform/render/particles.h"
#include "platform/render/renderer.h"
#include "platform/render/window.h"
#include "platform/services/services.h"

using namespace engine;

namespace {

// The window is opened once for the suite, while each test gets its own services, engine, renderer
// and scene. services stands before engine because the engine's initialiser takes a view of it;
// renderer comes after both, so it is destroyed first, while the window still exists.
struct Effects : ::testing::Test {
    static void SetUpTestSuite() {
        std::string why;
        // release() hands the window to a raw static pointer, which TearDownTestSuite deletes. A
        // failed open leaves it null, and SetUp takes that as the sign to skip.
        window_ = Window::open({"effects test", 320, 180, false, false}, why).release();
    }
    static void TearDownTestSuite() {
        delete window_;
        window_ = nullptr;
    }
    void SetUp() override {
        // Skipping returns before the renderer is made and keeps the test body from running, so
        // draw() can count on both pointers.
        if (!window_) GTEST_SKIP() << "no offscreen GL context on this machine";
        renderer = std::make_unique<Renderer>(services.log);
        GameObject& cam = engine.create_object("Main Camera");
        cam.set_tag("MainCamera");
        cam.transform().set_position({0, 3, -6});
        cam.transform().look_at({0, 0, 0});
        camera = &cam.add_component<Camera>();
        camera->clear_color = {0.1f, 0.1f, 0.1f, 1};
        GameObject& ground = engine.create_object("Ground");
        auto& r = ground.add_component<MeshRenderer>();
        r.mesh = Mesh::plane({20, 20}, 20);
        r.set_material(Material::colored({0.3f, 0.3f, 0.3f, 1}));
        GameObject& sun = engine.create_object("Sun");
        sun.transform().set_euler_angles({60, 0, 0});
        sun.add_component<Light>().intensity = 0.3f;
    }
    test::Picture draw() {
        const glm::ivec2 size = window_->drawable_size();
        renderer->render(engine, size.x, size.y);
        return {size.x, size.y, renderer->read_pixels(size.x, size.y)};
    }
    // Projects with the picture's own width and height, so the result is a pixel position in that
    // picture, fractions cut off. The point has to lie in the camera's view.
    Vec3 at(const test::Picture& p, Vec3 world) {
        const Vec3 s = camera->world_to_screen_point(world, {static_cast<float>(p.w), static_cast<float>(p.h)});
        return p.at(static_cast<int>(s.x), static_cast<int>(s.y));
    }

    static inline Window* window_ = nullptr;
    RecordingServices services;
    Engine engine{services.view()};
    std::unique_ptr<Renderer> renderer;
    Camera* camera = nullptr;
};

}  // namespace

TEST_F(Effects, APointLightBrightensTheGroundNearItOnlyWhileEnabled) {
    GameObject& flash = engine.create_object("Flash");
    flash.transform().set_position({0, 0.5f, 0});
    auto& light = flash.add_component<PointLight>();
    light.color = {1, 0.7f, 0.3f};
    light.intensity = 2;
    // The ground at the origin is 0.5 from the light, while {6, 0, 6} is about 8.5 away, well past
    // a range of 3.
    light.range = 3;
    const test::Picture on = draw();
    EXPECT_EQ(renderer->stats().point_lights, 1);
    light.set_enabled(false);
    const test::Picture off = draw();
    EXPECT_GT(at(on, {0, 0, 0}).x, at(off, {0, 0, 0}).x + 0.2f) << "lit under the flash";
    EXPECT_NEAR(at(on, {6, 0, 6}).x, at(off, {6, 0, 6}).x, 0.02f) << "out of its reach";
    for (const auto& e : services.log.entries()) ADD_FAILURE() << e.text;
}

TEST_F(Effects, ABurstShowsAsGlowingParticlesThatFadeAway) {
    ParticleBurst sparks;
    sparks.count = 40;
    // Nearly still particles stay heaped at the burst point, and drawing before a step shows them
    // at age 0, in their start colour.
    sparks.speed = {0, 0.05f};
    sparks.lifetime = {0.5f, 0.5f};
    sparks.start_size = {0.6f, 0.6f};
    sparks.start_color = {1, 0.9f, 0.2f, 1};
    sparks.end_color = {1, 0.9f, 0.2f, 0};
    auto& world = engine.system<ParticleWorld>();
    EXPECT_EQ(world.burst(sparks, {0, 1, 0}, quat_identity()), 40);
    const test::Picture shown = draw();
    const Vec3 c = at(shown, {0, 1, 0});
    EXPECT_GT(c.x, 0.8f);
    EXPECT_GT(c.y, 0.7f);
    EXPECT_EQ(renderer->stats().particles, 40);
    for (int i = 0; i < 40; ++i) engine.step(1.0 / 60);   // past their life
    EXPECT_EQ(world.live(), 0u);
    const test::Picture gone = draw();
    EXPECT_LT(at(gone, {0, 1, 0}).x, 0.5f);
}

TEST(ParticleWorld, KeepsItsBudgetPerFrameAndLive) {
    RecordingServices services;
    Engine engine{services.view()};
    auto& world = engine.system<ParticleWorld>();
    world.spawn_budget = 100;
    world.max_live = 150;
    ParticleBurst b;
    b.count = 60;
    // The first 60 leave 40 of the frame's 100, so the second burst yields 40 and drops 20.
    EXPECT_EQ(world.burst(b, {0, 0, 0}, quat_identity()), 60);
    EXPECT_EQ(world.burst(b, {0, 0, 0}, quat_identity()), 40);   // the frame's budget
    EXPECT_EQ(world.dropped_this_frame(), 20);
    // A step renews the budget of 100, but the 100 particles still alive leave room for 50 under
    // the cap of 150.
    engine.step(1.0 / 60);
    EXPECT_EQ(world.burst(b, {0, 0, 0}, quat_identity()), 50);   // the live cap
    // Colour and size over life.
    Particle p;
    // Halfway through its life a particle is at the midpoint: size is 0.2 + 0.5 * (0.6 - 0.2) =
    // 0.4.
    p.lifetime = 1;
    p.age = 0.5f;
    p.start_color = {1, 0, 0, 1};
    p.end_color = {0, 0, 1, 0};
    p.start_size = 0.2f;
    p.end_size = 0.6f;
    EXPECT_FLOAT_EQ(p.color().x, 0.5f);
    EXPECT_FLOAT_EQ(p.color().w, 0.5f);
    EXPECT_FLOAT_EQ(p.size(), 0.4f);
}
