// Pictures drawn offscreen (SDL_VIDEODRIVER=offscreen gives a real GLES 3
// context) and read back. They are checked for what must be there, not
// against a frozen picture, so lighting can change without touching tests.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "picture.h"
#include "platform/core/engine.h"
#include "platform/render/components.h"
#include "platform/render/assets.h"
#include "platform/render/image_file.h"
#include "platform/render/model.h"
#include "platform/render/quality.h"
#include "platform/render/renderer.h"
#include "platform/render/ui_overlay.h"
#include "platform/render/window.h"
#include "platform/services/services.h"
#include "platform/ui/ui.h"

using namespace engine;

namespace {

using test::Picture;

class Offscreen : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string why;
        window_ = Window::open({"render test", 640, 360, false, false}, why).release();
        if (!window_) std::fprintf(stderr, "no GL context: %s\n", why.c_str());
    }
    static void TearDownTestSuite() {
        delete window_;
        window_ = nullptr;
    }
    void SetUp() override {
        if (!window_) GTEST_SKIP() << "no offscreen GL context on this machine";
        RendererOptions options;
        options.shadows = RendererOptions::Shadows::On;   // also on the software rasteriser
        renderer = std::make_unique<Renderer>(services.log, options);
    }
    Picture draw(const char* name) {
        const glm::ivec2 size = window_->drawable_size();
        renderer->render(engine, size.x, size.y);
        Picture p{size.x, size.y, renderer->read_pixels(size.x, size.y)};
        const auto dir = std::filesystem::path(::testing::TempDir()) / "render_gl_tests";
        std::filesystem::create_directories(dir);
        write_png((dir / (std::string(name) + ".png")).string(), p.w, p.h, p.rgba);
        return p;
    }
    GameObject& camera(Vec3 at, Vec3 look, Vec4 sky = {0.2f, 0.4f, 0.8f, 1}) {
        GameObject& o = engine.create_object("Main Camera");
        o.set_tag("MainCamera");
        o.transform().set_position(at);
        o.transform().look_at(look);
        o.add_component<Camera>().clear_color = sky;
        return o;
    }
    // The picture's colour where `cam` sees the world point, which must be in view.
    static Vec3 seen_at(const Picture& p, const Camera& cam, Vec3 world) {
        const Vec2 size(static_cast<float>(p.w), static_cast<float>(p.h));
        const Vec3 s = cam.world_to_screen_point(world, size);
        EXPECT_TRUE(s.x >= 0 && s.y >= 0 && s.x < size.x && s.y < size.y && s.z > 0)
            << "in view: " << world.x << ", " << world.y << ", " << world.z;
        return p.at(std::clamp(static_cast<int>(s.x), 0, p.w - 1), std::clamp(static_cast<int>(s.y), 0, p.h - 1));
    }
    MeshRenderer& thing(std::shared_ptr<const Mesh> mesh, Vec3 at, Vec4 colour) {
        GameObject& o = engine.create_object(mesh->name);
        o.transform().set_position(at);
        auto& r = o.add_component<MeshRenderer>();
        r.mesh = std::move(mesh);
        r.set_material(Material::colored(colour));
        return r;
    }

    // A capsule of a body on one bone, skinned to it whole.
    SkinnedMeshRenderer& body_on(GameObject& bone, float radius, float height) {
        auto body = Mesh::capsule(radius, height);
        body->joints.assign(body->vertex_count(), glm::u16vec4(0));
        body->weights.assign(body->vertex_count(), Vec4(1, 0, 0, 0));
        auto& skin = engine.create_object("Body").add_component<SkinnedMeshRenderer>();
        skin.mesh = body;
        skin.bones = {bone.ref()};
        skin.inverse_bind = {Mat4(1.0f)};
        skin.set_material(Material::colored({0.9f, 0.5f, 0.4f, 1}));
        return skin;
    }

    static inline Window* window_ = nullptr;
    RecordingServices services;
    Engine engine{services.view()};
    std::unique_ptr<Renderer> renderer;
    std::unique_ptr<Renderer> kept_;
};

}  // namespace

// A lit scene: the sky above, the ground below, a box in the middle that is
// lit on its sunny side and darker on the other, and its shadow on the ground.
TEST_F(Offscreen, SceneShowsSkyGroundAndALitBoxWithItsShadow) {
    Camera& cam = *camera({6, 8, -6}, {0, 0, 1}).get_component<Camera>();
    GameObject& sun = engine.create_object("Sun");
    sun.transform().set_euler_angles({45, 0, 0});   // down and toward +z: the shadow falls on +z
    Light& light = sun.add_component<Light>();
    thing(Mesh::plane({40, 40}), {0, 0, 0}, {0.3f, 0.7f, 0.3f, 1});
    thing(Mesh::box({2, 2, 2}), {0, 1, 0}, {0.9f, 0.2f, 0.2f, 1});
    const auto ball = Mesh::sphere(0.3f);
    const auto yellow = Material::colored({0.9f, 0.9f, 0.2f, 1});
    for (int i = 0; i < 30; ++i) thing(ball, {-10.0f + static_cast<float>(i), 0.3f, 8}, {}).set_material(yellow);
    thing(Mesh::box(), {0, 0, -30}, {1, 1, 1, 1});   // behind the camera: culled

    const Picture p = draw("scene");
    const Vec2 size(static_cast<float>(p.w), static_cast<float>(p.h));
    auto pixel = [&](Vec3 world) {
        const Vec3 s = cam.world_to_screen_point(world, size);
        return p.at(static_cast<int>(s.x), static_cast<int>(s.y));
    };
    EXPECT_GT(p.share_near(0, 0, p.w, 10, {0.2f, 0.4f, 0.8f}, 0.02f), 0.9f) << "sky at the top";
    EXPECT_GT(p.distinct_colours(), 20);
    const Vec3 box = pixel({0, 2, 0});
    EXPECT_GT(box.x, box.y * 2) << "the red box";
    const Vec3 lit = pixel({3, 0, 2.6f}), shaded = pixel({0.5f, 0, 2.6f});
    EXPECT_GT(lit.y, lit.x) << "green ground";
    EXPECT_GT(shaded.y, shaded.x) << "the ground behind the box, not the box";
    EXPECT_LT(shaded.y, lit.y * 0.8f) << "the box's shadow on the ground";
    EXPECT_GT(box.x, pixel({1, 1, 0}).x * 1.05f) << "the top faces the sun, the side does not";
    EXPECT_GE(renderer->stats().culled, 1);
    EXPECT_LT(renderer->stats().draw_calls, 10) << "30 spheres of one material go in one draw";
    for (const auto& e : services.log.entries()) ADD_FAILURE() << e.text;

    light.shadows = false;
    const Picture flat = draw("scene_without_shadows");
    EXPECT_NEAR(flat.at(static_cast<int>(cam.world_to_screen_point({0.5f, 0, 2.6f}, size).x),
                        static_cast<int>(cam.world_to_screen_point({0.5f, 0, 2.6f}, size).y)).y, lit.y, 0.02f);
}

// Only what may lie in the shadow map's box reads the map: a long strip of
// ground whose middle is far outside the box, but whose near end is inside
// under a box, still shows the box's shadow there; the far end, out of the
// box, is as lit as the sunny part of the near end.
TEST_F(Offscreen, AShadowFallsOnWhatReachesOnlyALittleIntoTheSunsBox) {
    Camera& cam = *camera({4, 4, -8}, {0, 0, 12}).get_component<Camera>();
    GameObject& sun = engine.create_object("Sun");
    sun.transform().set_euler_angles({45, 0, 0});   // the shadow falls on +z
    sun.add_component<Light>();
    engine.system<RenderSettings>().fog = RenderSettings::Fog::Off;
    thing(Mesh::box({12, 0.2f, 400}), {0, -0.1f, 198}, {0.3f, 0.7f, 0.3f, 1}).cast_shadows = false;   // from z = -2 to 398
    thing(Mesh::box({2, 2, 2}), {0, 1, 0}, {0.9f, 0.2f, 0.2f, 1});

    const Picture p = draw("strip_into_the_sun_box");
    auto pixel = [&](Vec3 world) { return seen_at(p, cam, world); };
    const Vec3 lit = pixel({3, 0, 2.6f}), shaded = pixel({0.5f, 0, 2.6f}), far_off = pixel({0, 0, 70});
    EXPECT_GT(shaded.y, shaded.x) << "the strip behind the box, not the box";
    EXPECT_LT(shaded.y, lit.y * 0.8f) << "the box's shadow on the strip";
    EXPECT_NEAR(far_off.y, lit.y, 0.03f) << "the strip out of the box, lit";
    for (const auto& e : services.log.entries()) ADD_FAILURE() << e.text;
}

// Surfaces that no caster's shadow can reach skip the map's lookup; these
// still show the shadows that do reach them: a slab behind a wall (another
// caster, over it in the sun's view and nearer the sun), against its twin
// out in the sun; and a slab with a pole standing on it, one mesh (not
// convex, so its own shadow counts), under the pole's shadow against a spot
// of the same slab beside it. The casters stand still (their shadows kept
// with the map's still part) and away from the world's middle, so a
// caster's place counts, not only its shape.
TEST_F(Offscreen, ShadowsReachWhatStandsBehindACasterAndWhatAMeshCastsOnItself) {
    Camera& cam = *camera({9, 12, 11}, {9, 0, 0}).get_component<Camera>();
    GameObject& sun = engine.create_object("Sun");
    sun.transform().set_euler_angles({45, 0, 0});   // the shadows fall on +z
    sun.add_component<Light>();
    engine.system<RenderSettings>().fog = RenderSettings::Fog::Off;
    const Vec4 green{0.3f, 0.7f, 0.3f, 1};
    thing(Mesh::box({3, 4, 0.4f}), {10, 2, -0.5f}, {0.9f, 0.2f, 0.2f, 1}).is_static = true;
    thing(Mesh::box({3, 0.2f, 3}), {10, 0.1f, 1.5f}, green).cast_shadows = false;
    thing(Mesh::box({3, 0.2f, 3}), {16, 0.1f, 1.5f}, green).cast_shadows = false;
    auto pole_on_slab = std::make_shared<Mesh>();
    auto put = [&](Vec3 size, Vec3 at) {
        const auto part = Mesh::box(size);
        const auto base = static_cast<std::uint32_t>(pole_on_slab->positions.size());
        for (std::size_t i = 0; i < part->positions.size(); ++i) {
            pole_on_slab->positions.push_back(part->positions[i] + at);
            pole_on_slab->normals.push_back(part->normals[i]);
            pole_on_slab->uvs.push_back(part->uvs[i]);
        }
        for (const std::uint32_t i : part->indices) pole_on_slab->indices.push_back(base + i);
    };
    put({3, 0.2f, 6}, {0, 0.1f, 0});
    put({0.4f, 4, 0.4f}, {0, 2, -2.8f});
    pole_on_slab->recalculate_bounds();
    thing(pole_on_slab, {2, 0, 0}, green).is_static = true;

    const Picture p = draw("shadows_behind_casters");
    auto pixel = [&](Vec3 world) { return seen_at(p, cam, world); };
    const Vec3 behind_wall = pixel({10, 0.2f, 1}), in_the_sun = pixel({16, 0.2f, 1});
    EXPECT_GT(in_the_sun.y, in_the_sun.x) << "the green slab in the sun";
    EXPECT_LT(behind_wall.y, in_the_sun.y * 0.8f) << "the wall's shadow on the slab behind it";
    const Vec3 under_pole = pixel({2, 0.2f, -1}), beside_pole = pixel({3.2f, 0.2f, -1});
    EXPECT_GT(beside_pole.y, beside_pole.x) << "the slab beside the pole's shadow";
    EXPECT_LT(under_pole.y, beside_pole.y * 0.8f) << "the pole's shadow on its own slab";
    for (const auto& e : services.log.entries()) ADD_FAILURE() << e.text;
}

// A second camera draws into its own corner of the window (a scope view).
TEST_F(Offscreen, PictureInPictureCameraDrawsOnlyItsRectangle) {
    camera({0, 2, -6}, {0, 0, 0});
    GameObject& scope = engine.create_object("Scope");
    scope.transform().set_position({0, 50, 0});
    Camera& c = scope.add_component<Camera>();
    c.viewport = {0.75f, 0.0f, 0.25f, 0.25f};
    c.depth = 1;
    c.clear_color = {1, 0, 1, 1};
    const Picture p = draw("scope");
    EXPECT_GT(p.share_near(p.w * 3 / 4 + 2, 2, p.w - 2, p.h / 4 - 2, {1, 0, 1}, 0.02f), 0.95f);
    EXPECT_LT(p.share_near(0, p.h / 4 + 2, p.w * 3 / 4 - 2, p.h, {1, 0, 1}, 0.1f), 0.01f);
}

// A skinned mesh follows its bone: moving the bone moves the drawn shape.
TEST_F(Offscreen, SkinnedMeshFollowsItsBone) {
    camera({0, 0, -10}, {0, 0, 0});
    GameObject& bone = engine.create_object("mixamorig:Hips");
    auto mesh = Mesh::box({2, 2, 2});
    mesh->joints.assign(mesh->vertex_count(), glm::u16vec4(0));
    mesh->weights.assign(mesh->vertex_count(), Vec4(1, 0, 0, 0));
    GameObject& body = engine.create_object("Body");
    auto& skin = body.add_component<SkinnedMeshRenderer>();
    skin.mesh = mesh;
    skin.bones = {bone.ref()};
    skin.inverse_bind = {Mat4(1.0f)};
    skin.set_material(Material::colored({1, 1, 0, 1}));
    bone.transform().set_position({-3, 0, 0});
    const Picture left = draw("skinned_left");
    bone.transform().set_position({3, 0, 0});
    const Picture right = draw("skinned_right");
    auto yellow_in = [](const Picture& p, int x0, int x1) {
        int n = 0, hit = 0;
        for (int y = p.h / 2 - 10; y < p.h / 2 + 10; ++y)
            for (int x = x0; x < x1; ++x, ++n) {
                const Vec3 c = p.at(x, y);
                if (c.x > 2 * c.z + 0.1f && c.y > 2 * c.z + 0.1f) ++hit;
            }
        return static_cast<float>(hit) / static_cast<float>(n);
    };
    // The camera looks along +z with +x to its right.
    EXPECT_GT(yellow_in(left, 0, left.w / 2), 0.1f);
    EXPECT_LT(yellow_in(left, left.w / 2, left.w), 0.01f);
    EXPECT_GT(yellow_in(right, right.w / 2, right.w), 0.1f);
}

// Several skinned meshes in one pass each follow their own bones, also a bone
// that moves only because its parent does, and each frame's pose is its own.
TEST_F(Offscreen, SkinnedMeshesInOnePassEachFollowTheirOwnBones) {
    camera({0, 0, -10}, {0, 0, 0});
    auto body = [&](GameObject& bone, Vec4 colour) {
        auto mesh = Mesh::box({2, 2, 2});
        mesh->joints.assign(mesh->vertex_count(), glm::u16vec4(0));
        mesh->weights.assign(mesh->vertex_count(), Vec4(1, 0, 0, 0));
        auto& skin = engine.create_object("Body").add_component<SkinnedMeshRenderer>();
        skin.mesh = mesh;
        skin.bones = {bone.ref()};
        skin.inverse_bind = {Mat4(1.0f)};
        skin.set_material(Material::colored(colour));
    };
    GameObject& yellow_bone = engine.create_object("YellowHips");
    GameObject& rig = engine.create_object("Rig");
    GameObject& cyan_bone = engine.create_object("CyanHips", &rig.transform());
    body(yellow_bone, {1, 1, 0, 1});
    body(cyan_bone, {0, 1, 1, 1});
    // Share of the pixels in a band across the middle, left or right half, that are of a hue.
    auto share = [](const Picture& p, bool right_half, bool yellow) {
        int n = 0, hit = 0;
        for (int y = p.h / 2 - 10; y < p.h / 2 + 10; ++y)
            for (int x = right_half ? p.w / 2 : 0; x < (right_half ? p.w : p.w / 2); ++x, ++n) {
                const Vec3 c = p.at(x, y);
                const float other = yellow ? c.z : c.x;
                if ((yellow ? c.x : c.z) > 2 * other + 0.1f && c.y > 2 * other + 0.1f) ++hit;
            }
        return static_cast<float>(hit) / static_cast<float>(n);
    };
    const struct {
        float yellow_x, rig_x;
        bool yellow_right;
    } frames[] = {{-3, 3, false}, {3, -3, true}};
    for (const auto& f : frames) {
        SCOPED_TRACE(f.yellow_right ? "yellow right" : "yellow left");
        yellow_bone.transform().set_position({f.yellow_x, 0, 0});
        rig.transform().set_position({f.rig_x, 0, 0});
        const Picture p = draw(f.yellow_right ? "two_skins_swapped" : "two_skins");
        // The camera looks along +z with +x to its right.
        EXPECT_GT(share(p, f.yellow_right, true), 0.1f);
        EXPECT_GT(share(p, !f.yellow_right, false), 0.1f);
        EXPECT_LT(share(p, !f.yellow_right, true), 0.01f);
        EXPECT_LT(share(p, f.yellow_right, false), 0.01f);
    }
}

// A person far off is drawn in her body's coarser cut, on the same bones;
// near, or once her mesh has been edited, in the body itself. The two cuts
// are told apart by colour here.
TEST_F(Offscreen, AFarSkinnedMeshIsDrawnInItsCoarseCutUnlessEdited) {
    GameObject& cam = camera({0, 0, -2.5f}, {0, 0, 0});
    GameObject& bone = engine.create_object("Hips");
    auto cut = [](Vec4 colour) {
        auto m = Mesh::box({2, 2, 2});
        m->joints.assign(m->vertex_count(), glm::u16vec4(0));
        m->weights.assign(m->vertex_count(), Vec4(1, 0, 0, 0));
        m->colors.assign(m->vertex_count(), colour);
        return m;
    };
    auto body = cut({1, 0, 0, 1});
    body->coarse = cut({0, 1, 0, 1});
    body->coarse_of_vertices = body->vertex_count();
    auto& skin = engine.create_object("Body").add_component<SkinnedMeshRenderer>();
    skin.mesh = body;
    skin.bones = {bone.ref()};
    skin.inverse_bind = {Mat4(1.0f)};
    auto look = Material::colored({1, 1, 1, 1});
    look->vertex_colors = true;
    skin.set_material(look);
    // red or green at the middle of the picture
    auto middle = [](const Picture& p) {
        const Vec3 c = p.at(p.w / 2, p.h / 2);
        return c.x > 2 * c.y + 0.1f ? 'r' : c.y > 2 * c.x + 0.1f ? 'g' : '?';
    };
    EXPECT_EQ(middle(draw("person_near")), 'r');
    cam.transform().set_position({0, 0, -60});
    EXPECT_EQ(middle(draw("person_far")), 'g');
    body->version = 1;   // edited: its coarse cut no longer stands for it
    EXPECT_EQ(middle(draw("person_far_edited")), 'r');
}

// The interface over the view: a button's plate where the layout puts it,
// with its label's glyphs inside, a disabled button drawn grey, and one that
// is shown before it can be pressed drawn in its own colours.
TEST_F(Offscreen, InterfaceDrawsButtonsAndTheirLabels) {
    camera({0, 2, -6}, {0, 0, 0});
    add_ui_overlay(*renderer, load_ui_fonts(services.log));
    GameObject& canvas = engine.create_object("Canvas");
    canvas.add_component<ui::Canvas>();
    auto button = [&](const char* name, Vec2 anchor, Vec2 pos, bool enabled) -> GameObject& {
        GameObject& b = engine.create_object(name, &canvas.transform());
        auto& r = b.add_component<ui::UiRect>();
        r.anchor_min = r.anchor_max = r.pivot = anchor;
        r.position = pos;
        r.size = {300, 110};
        b.add_component<ui::Image>().color = {1.0f, 0.55f, 0.1f, 1};
        b.add_component<ui::Button>().interactable = enabled;
        GameObject& label = engine.create_object("Text", &b.transform());
        label.add_component<ui::UiRect>().fill_parent();
        auto& t = label.add_component<ui::Text>();
        t.text = "PLAY";
        t.font_px = 64;
        t.color = {1, 1, 1, 1};
        return b;
    };
    GameObject& play = button("Play", {0.5f, 0.5f}, {0, 0}, true);
    GameObject& locked = button("Locked", {0, 1}, {20, -20}, false);
    GameObject& shown = button("Shown", {1, 1}, {-20, -20}, false);
    auto* shown_button = shown.get_component<ui::Button>();
    ASSERT_NE(shown_button, nullptr);
    shown_button->disabled_look = false;
    engine.step(1.0 / 60);
    const Picture p = draw("interface");

    auto& ui_system = engine.system<ui::UiSystem>();
    const ui::Rect r = *ui_system.screen_rect(play);
    const int x0 = static_cast<int>(r.x) + 2, y0 = static_cast<int>(r.y) + 2;
    const int x1 = static_cast<int>(r.x + r.w) - 2, y1 = static_cast<int>(r.y + r.h) - 2;
    const Vec3 orange{1.0f, 0.55f, 0.1f};
    const float plate = p.share_near(x0, y0, x1, y1, orange, 0.06f);
    const float glyphs = p.share_near(x0, y0, x1, y1, {1, 1, 1}, 0.1f);
    EXPECT_GT(plate, 0.5f) << "the button's plate";
    EXPECT_GT(glyphs, 0.02f) << "white label pixels on it";
    EXPECT_LT(p.share_near(0, 0, p.w, static_cast<int>(r.y) - 2, orange, 0.06f), 0.001f) << "nothing orange above it";

    const ui::Rect d = *ui_system.screen_rect(locked);
    const Vec3 plate_colour = p.at(static_cast<int>(d.x) + 4, static_cast<int>(d.y) + 4);
    EXPECT_GT(glm::length(plate_colour - Vec3(0.2f, 0.4f, 0.8f)), 0.1f) << "a disabled button is still drawn";
    EXPECT_LT(p.share_near(static_cast<int>(d.x) + 2, static_cast<int>(d.y) + 2, static_cast<int>(d.x + d.w) - 2,
                           static_cast<int>(d.y + d.h) - 2, orange, 0.25f), 0.01f) << "but loses its colour";
    const ui::Rect s = *ui_system.screen_rect(shown);
    EXPECT_GT(p.share_near(static_cast<int>(s.x) + 2, static_cast<int>(s.y) + 2, static_cast<int>(s.x + s.w) - 2,
                           static_cast<int>(s.y + s.h) - 2, orange, 0.06f), 0.5f) << "a button without the switched-off look keeps its colour";
    EXPECT_EQ(services.log.count(LogLevel::Error), 0u);
}

// The interface is drawn in few batches: a piece may join an earlier batch
// only past batches it does not overlap, so what is drawn last stays on top.
// Pieces over opaque parts of their picture are drawn without blending, and
// over opaque white parts as flat colour: the pixels must be those blending
// the picture would give, and see-through colour must still blend.
TEST_F(Offscreen, InterfaceBatchesKeepTheDrawingOrderAndThePixels) {
    camera({0, 2, -6}, {0, 0, 0});   // clears to (0.2, 0.4, 0.8)
    auto framed = std::make_shared<Texture>();   // opaque white inside a clear 8-texel frame
    framed->width = framed->height = 64;
    framed->rgba.assign(64 * 64 * 4, 255);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            if (x < 8 || y < 8 || x >= 56 || y >= 56) framed->rgba[static_cast<std::size_t>(y * 64 + x) * 4 + 3] = 0;
    auto halves = std::make_shared<Texture>();   // opaque: magenta on the left, cyan on the right
    halves->width = halves->height = 32;
    halves->rgba.assign(32 * 32 * 4, 255);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) halves->rgba[static_cast<std::size_t>(y * 32 + x) * 4 + (x < 16 ? 1 : 0)] = 0;
    const Vec4 red{1, 0, 0, 1}, green{0, 1, 0, 1}, blue{0, 0, 1, 1}, yellow{1, 1, 0, 1}, white{1, 1, 1, 1};
    renderer->add_overlay([&](Renderer& r, Engine&, int, int) {
        r.quad({50, 50}, {150, 150}, red);
        r.quad({100, 100}, {200, 200}, green, framed);
        r.quad({175, 175}, {225, 225}, blue);
        r.quad({52, 52}, {98, 98}, {0, 1, 0, 0.5f}, framed, {0.25f, 0.25f, 0.75f, 0.75f});   // the white middle, half seen
        r.quad({400, 50}, {528, 178}, white, halves);
        r.quad({400, 200}, {528, 328}, {1, 1, 1, 0.5f}, halves);
        r.quad({300, 50}, {350, 100}, yellow);
        r.quad({-90, -90}, {-10, -10}, yellow);   // off the screen
    });
    const Picture p = draw("interface_batches");
    const struct {
        int x, y;
        Vec3 colour;
        const char* what;
    } cases[] = {
        {120, 60, Vec3(red), "the first quad"},
        {140, 140, Vec3(green), "the picture's middle over the red quad"},
        {125, 114, Vec3(green), "the picture just inside its clear frame"},
        {105, 130, Vec3(red), "its clear frame shows what is under it"},
        {180, 180, Vec3(blue), "drawn later, on top of the picture's middle"},
        {215, 215, Vec3(blue), "the blue quad past the picture"},
        {75, 75, {0.5f, 0.5f, 0}, "half-seen flat colour still blends"},
        {420, 100, {1, 0, 1}, "an opaque picture keeps its colours"},
        {508, 100, {0, 1, 1}, "an opaque picture keeps its colours"},
        {420, 260, {0.6f, 0.2f, 0.9f}, "an opaque picture in half-seen colour blends"},
        {325, 75, Vec3(yellow), "a quad that overlaps nothing joins an earlier batch"},
    };
    for (const auto& c : cases)
        EXPECT_LT(glm::length(p.at(c.x, c.y) - c.colour), 0.02f) << c.what << " at " << c.x << ", " << c.y;
    // Six batches, and the framed picture's frame in four bands round its
    // flat white middle, three more: the yellow quad shares the blue one's batch.
    EXPECT_LE(renderer->stats().draw_calls_2d, 9) << "the yellow quad shares the blue one's batch";
}

// The interface draws its pieces in batches, leaves out what an opaque piece
// drawn later hides (a flat piece is cut around it, a piece wholly under it
// dropped) and draws a picture's opaque white middle as flat colour, the rest
// of it cut out by the clip. The frame must be byte for byte the one drawn
// piece by piece as given: with edges on and off whole pixels and pieces
// less than a pixel apart, pictures at their own size and stretched, clipped
// pieces, and a see-through veil over all of it.
TEST_F(Offscreen, AnInterfaceTrimmedOfWhatIsHiddenLooksTheSame) {
    camera({0, 2, -6}, {0, 0, 0});
    auto rimmed = std::make_shared<Texture>();   // opaque white inside a 1-texel clear rim, then a soft row
    rimmed->width = rimmed->height = 48;
    rimmed->rgba.assign(48 * 48 * 4, 255);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x) {
            const int in = std::min({x, y, 47 - x, 47 - y});
            std::uint8_t& a = rimmed->rgba[static_cast<std::size_t>(y * 48 + x) * 4 + 3];
            a = in == 0 ? 0 : in == 1 ? 128 : 255;
        }
    auto stripes = std::make_shared<Texture>();   // a busy picture under everything
    stripes->width = stripes->height = 16;
    stripes->rgba.assign(16 * 16 * 4, 255);
    for (int i = 0; i < 16 * 16; ++i) stripes->rgba[static_cast<std::size_t>(i) * 4 + static_cast<std::size_t>(i % 3)] = 40;
    auto disc = std::make_shared<Texture>();   // a white disc with a soft edge, as round buttons are
    disc->width = disc->height = 64;
    disc->rgba.assign(64 * 64 * 4, 255);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const float out = std::hypot(static_cast<float>(x) - 31.5f, static_cast<float>(y) - 31.5f) - 30.5f;
            disc->rgba[static_cast<std::size_t>(y * 64 + x) * 4 + 3] = static_cast<std::uint8_t>(std::clamp(0.5f - out, 0.0f, 1.0f) * 255);
        }
    bool one_by_one = false;   // each piece drawn on its own, in the order given
    const Renderer::Overlay overlay = [&](Renderer& r, Engine&, int w, int h) {
        const float W = static_cast<float>(w), H = static_cast<float>(h);
        auto piece = [&](Vec2 a, Vec2 b, Vec4 colour, const std::shared_ptr<const Texture>& t = nullptr, Vec4 uv = {0, 0, 1, 1},
                         std::optional<ClipRect> clip = std::nullopt) {
            r.quad(a, b, colour, t, uv, clip);
            if (one_by_one) r.flush_2d();
        };
        piece({1, 1}, {W - 1, H - 1}, {1, 1, 1, 1}, stripes);                            // short of the whole screen: no backdrop
        piece({30, 30}, {78, 78}, {1, 0.5f, 0, 1}, rimmed);                              // at its own size
        piece({90.3f, 20.6f}, {250.7f, 110.2f}, {0, 0.6f, 1, 1}, rimmed);                 // stretched, off whole pixels
        piece({20, 130}, {200, 230}, {0.2f, 0.8f, 0.2f, 0.6f}, rimmed);                   // half seen
        piece({300, 40}, {420, 160}, {1, 1, 1, 1}, rimmed, {0, 0, 1, 1}, ClipRect{310.5f, 35, 60, 200});
        piece({330, 60}, {350, 80}, {1, 0, 1, 1}, stripes);                               // wholly under the card below
        piece({305, 90}, {360, 110}, {1, 0, 1, 1});                                       // partly under it
        piece({0, 0}, {W, H}, {0, 0, 0, 0.25f});                                          // the veil
        piece({250, 150}, {W - 40, H - 60}, {1, 0.5f, 0.5f, 0.5f}, nullptr, {0, 0, 1, 1}, ClipRect{0, 0, W - 100, H});
        piece({320.6f, 50.5f}, {470.3f, 170.2f}, {0.9f, 0.9f, 0.8f, 1});                  // an opaque card
        piece({100, 250}, {612, 340}, {1, 1, 0.9f, 1}, rimmed);                           // a panel over the veil
        piece({480, 110}, {610, 240}, {1, 1, 1, 0.55f}, disc);                            // a round button, its middle flat
        piece({20.4f, 240}, {270.4f, 352.5f}, {0.3f, 1, 1, 0.55f}, disc);                 // a wide one, stretched
        piece({140.5f, 270}, {300, 320.25f}, {0.1f, 0.1f, 0.3f, 1}, nullptr, {0, 0, 1, 1}, ClipRect{150, 260, 100.5f, 50});
        // Pieces a pixel or less apart: a see-through one, an opaque one over its edge,
        // then see-through again over that one's edge, each drawn on the last.
        piece({500, 20}, {540.6f, 60}, {1, 0, 0, 0.5f});
        piece({540, 20}, {580.4f, 60}, {0, 0, 1, 1});
        piece({579.3f, 20}, {620, 60}, {1, 0, 0, 0.5f});
        piece({500, 59.5f}, {620, 100}, {1, 0, 0, 0.5f});
    };
    renderer->add_overlay(overlay);
    const Picture trimmed = draw("interface_trimmed");
    RendererOptions plain;
    plain.trim_interface = false;
    Renderer given(services.log, plain);
    given.add_overlay(overlay);
    one_by_one = true;
    const glm::ivec2 size = window_->drawable_size();
    given.render(engine, size.x, size.y);
    const std::vector<std::uint8_t> expected = given.read_pixels(size.x, size.y);
    ASSERT_EQ(trimmed.rgba.size(), expected.size());
    int differ = 0, first = -1;
    for (std::size_t i = 0; i < expected.size(); ++i)
        if (trimmed.rgba[i] != expected[i]) {
            if (first < 0) first = static_cast<int>(i / 4);
            ++differ;
        }
    EXPECT_EQ(differ, 0) << "first at " << first % size.x << ", " << first / size.x;
    EXPECT_LT(glm::length(trimmed.at(340, 70) - Vec3(0.9f, 0.9f, 0.8f)), 0.02f) << "the card lies on top";
}

// A see-through black veil over the whole screen that stays is folded into
// the view: the 3D drawn that much darker, the interface under it tinted, the
// veil itself not drawn. Every frame must look as the veil drawn over it
// does: as it comes, while it stays, when it changes or fades, and when it
// goes (the 3D drawn darker for it is brought back). The white box is lit
// brighter than the screen can show: it is held to white before it darkens.
TEST_F(Offscreen, AVeilOverTheViewLooksTheSameFoldedIn) {
    camera({0, 3, -7}, {0, 1, 0});
    GameObject& sun = engine.create_object("Sun");
    sun.transform().set_euler_angles({50, 20, 0});
    sun.add_component<Light>().intensity = 1.6f;
    thing(Mesh::plane({40, 40}), {0, 0, 0}, {0.3f, 0.7f, 0.3f, 1});
    thing(Mesh::box({2, 2, 2}), {-2, 1, 0}, {1, 1, 1, 1});
    auto marker = Material::colored({1, 0.8f, 0.1f, 1});
    marker->unlit = true;
    thing(Mesh::sphere(0.6f), {1.5f, 1, 0}, {}).set_material(marker);
    auto glass = Material::colored({0.2f, 0.4f, 1, 0.5f});
    glass->transparent = true;
    thing(Mesh::box({1, 2, 0.2f}), {0.5f, 1, -2}, {}).set_material(glass);
    float veil = 0;
    const Renderer::Overlay overlay = [&](Renderer& r, Engine&, int w, int h) {
        r.quad({20, 20}, {220, 70}, {0.9f, 0.2f, 0.2f, 1});       // the play's own interface, under the veil
        r.quad({240, 20}, {400, 70}, {1, 1, 1, 0.4f});
        r.set_2d_grey(1);
        r.quad({420, 20}, {470, 70}, {0.2f, 0.9f, 0.2f, 1});      // a greyed control
        r.set_2d_grey(0);
        if (veil > 0) r.quad({0, 0}, {static_cast<float>(w), static_cast<float>(h)}, {0, 0, 0, veil});
        r.quad({100, 200}, {540, 330}, {1, 0.97f, 0.85f, 1});     // the dialogue's card, over it
        r.quad({120, 280}, {300, 320}, {0.2f, 0.5f, 1, 0.7f});
    };
    renderer->add_overlay(overlay);
    RendererOptions unfolded;
    unfolded.shadows = RendererOptions::Shadows::On;
    unfolded.fold_veils = false;
    // A picture brought back from darker has lost a little of its precision:
    // one frame's worth, at the step of its darkening.
    const struct {
        float veil;
        bool folded, brought_back;
    } frames[] = {
        {0, false, false},    {0.25f, false, false},   // comes: drawn as given
        {0.25f, false, false},                         // seen twice: the next frame is drawn for it
        {0.25f, true, false}, {0.25f, true, false},
        {0.4f, false, true},                           // changed: brought back and drawn as given
        {0.45f, false, false}, {0.5f, false, false},   // fading: never folded
        {0.5f, false, false}, {0.5f, true, false},
        {0, false, true},                              // gone: brought back
        {0, false, false},    {0.25f, false, false},
        {0.7f, false, false}, {0.7f, false, false}, {0.7f, false, false},   // darker than half: always drawn
    };
    int n = 0;
    for (const auto& f : frames) {
        veil = f.veil;
        const Picture got = draw(("veil_" + std::to_string(n)).c_str());
        EXPECT_EQ(renderer->stats().veils_folded, f.folded ? 1 : 0) << "frame " << n;
        Renderer plain(services.log, unfolded);
        plain.add_overlay(overlay);
        plain.render(engine, got.w, got.h);
        const std::vector<std::uint8_t> want = plain.read_pixels(got.w, got.h);
        ASSERT_EQ(got.rgba.size(), want.size());
        int worst = 0, off = 0;
        for (std::size_t i = 0; i < want.size(); ++i) {
            const int d = std::abs(static_cast<int>(got.rgba[i]) - static_cast<int>(want[i]));
            worst = std::max(worst, d);
            off += d > 1 ? 1 : 0;
        }
        EXPECT_LE(worst, 2) << "frame " << n << " (veil " << f.veil << ")";
        EXPECT_LT(off, f.brought_back ? static_cast<int>(want.size()) / 100 : 50) << "frame " << n;
        ++n;
    }
    for (const auto& e : services.log.entries()) ADD_FAILURE() << e.text;
}

// Something drawn see-through shows every other pixel of itself, in a
// checkerboard, and what lies behind it in the others; switched back, it is
// solid again. Its shadow stays whole.
TEST_F(Offscreen, ASeeThroughThingShowsWhatIsBehindInEveryOtherPixel) {
    Camera& cam = *camera({0, 1.5f, -6}, {0, 1, 0}).get_component<Camera>();
    thing(Mesh::box({6, 4, 0.2f}), {0, 1.5f, 2}, {0.1f, 0.2f, 0.9f, 1});   // a blue wall behind
    MeshRenderer& front = thing(Mesh::box({1.5f, 1.5f, 0.3f}), {0, 1.2f, 0}, {0.9f, 0.2f, 0.1f, 1});   // red, in front
    front.see_through = true;
    const Picture p = draw("see_through");
    const Vec3 s = cam.world_to_screen_point({0, 1.2f, 0}, {static_cast<float>(p.w), static_cast<float>(p.h)});
    const int cx = static_cast<int>(s.x), cy = static_cast<int>(s.y);
    int red = 0, blue = 0, pattern = 0, n = 0;
    for (int y = cy - 10; y < cy + 10; ++y)
        for (int x = cx - 10; x < cx + 10; ++x, ++n) {
            const Vec3 c = p.at(x, y);
            const bool is_red = c.x > c.z;
            red += is_red ? 1 : 0;
            blue += is_red ? 0 : 1;
            // a neighbour across is the other colour
            pattern += is_red != (p.at(x + 1, y).x > p.at(x + 1, y).z) ? 1 : 0;
        }
    EXPECT_NEAR(red, n / 2, n / 20) << "half the pixels are the thing's";
    EXPECT_NEAR(blue, n / 2, n / 20) << "half show the wall behind it";
    EXPECT_GT(pattern, n * 9 / 10) << "one pixel each, in a checkerboard";
    front.see_through = false;
    const Picture solid = draw("see_through_off");
    EXPECT_GT(solid.share_near(cx - 10, cy - 10, cx + 10, cy + 10, solid.at(cx, cy), 0.02f), 0.99f);
    EXPECT_GT(solid.at(cx, cy).x, solid.at(cx, cy).z);
    for (const auto& e : services.log.entries()) ADD_FAILURE() << e.text;
}

// A menu over a backdrop is kept from its backdrop up to the first piece that
// changed, once that has stayed the same for two frames, and copied to the
// screen after. Every frame must look exactly as a fresh renderer draws it:
// while all stays, while a piece after the kept ones moves, when a kept piece
// or the backdrop itself changes. What was drawn before the backdrop is
// hidden; what comes after lies on top of it.
TEST_F(Offscreen, AMenuOverABackdropLooksTheSameDrawnOrKept) {
    camera({0, 2, -6}, {0, 0, 0});
    auto halves = std::make_shared<Texture>();   // opaque: magenta on the left, cyan on the right
    halves->width = halves->height = 32;
    halves->rgba.assign(32 * 32 * 4, 255);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) halves->rgba[static_cast<std::size_t>(y * 32 + x) * 4 + (x < 16 ? 1 : 0)] = 0;
    struct State {
        Vec4 tint{1, 1, 1, 1}, plate{0, 0, 1, 1};
        float x = 300;
    } state;
    const Renderer::Overlay overlay = [&](Renderer& r, Engine&, int w, int h) {
        r.quad({10, 10}, {60, 60}, {1, 0, 0, 1});   // under the backdrop
        r.quad({-5, -5}, {static_cast<float>(w) + 5, static_cast<float>(h) + 5}, state.tint, halves);
        r.quad({100, 100}, {140, 140}, state.plate);
        r.quad({200, 100}, {240, 140}, {1, 1, 0, 0.5f});
        r.quad({state.x, 200}, {state.x + 30, 230}, {0, 1, 0, 0.7f});
        r.quad({400, 40}, {440, 80}, {1, 1, 1, 0.5f}, halves, {0.25f, 0, 0.75f, 1}, ClipRect{410, 0, 20, 360});
    };
    renderer->add_overlay(overlay);
    auto fresh_picture = [&] {
        Renderer fresh(services.log);
        fresh.add_overlay(overlay);
        const glm::ivec2 size = window_->drawable_size();
        fresh.render(engine, size.x, size.y);
        return fresh.read_pixels(size.x, size.y);
    };
    const Picture first = draw("menu_drawn");
    EXPECT_LT(glm::length(first.at(30, 30) - Vec3(1, 0, 1)), 0.02f) << "the quad under the backdrop is hidden";
    EXPECT_LT(glm::length(first.at(120, 120) - Vec3(0, 0, 1)), 0.02f) << "the quad after it lies on top";
    EXPECT_LT(glm::length(first.at(220, 120) - Vec3(1, 0.5f, 0.5f)), 0.02f) << "and blends with it";
    EXPECT_LT(glm::length(first.at(600, 300) - Vec3(0, 1, 1)), 0.02f);
    const struct {
        const char* name;
        void (*change)(State&);
    } frames[] = {
        {"menu_steady", [](State&) {}},
        {"menu_kept", [](State&) {}},
        {"menu_copied", [](State&) {}},
        {"menu_moving", [](State& s) { s.x += 10; }},
        {"menu_moving_kept", [](State& s) { s.x += 10; }},
        {"menu_moving_copied", [](State& s) { s.x += 10; }},
        {"menu_plate_changed", [](State& s) { s.plate = {1, 0.5f, 0, 1}; }},
        {"menu_backdrop_changed", [](State& s) { s.tint = {0.5f, 0.5f, 0.5f, 1}; }},
        {"menu_steady_again", [](State&) {}},
        {"menu_kept_again", [](State&) {}},
    };
    for (const auto& f : frames) {
        f.change(state);
        const Picture p = draw(f.name);
        EXPECT_TRUE(p.rgba == fresh_picture()) << f.name;
    }
    const Picture last = draw("menu_last");
    EXPECT_LT(glm::length(last.at(30, 30) - Vec3(0.5f, 0, 0.5f)), 0.02f) << "the changed backdrop";
    EXPECT_LT(glm::length(last.at(120, 120) - Vec3(1, 0.5f, 0)), 0.02f) << "the changed plate";
    EXPECT_LE(renderer->stats().draw_calls_2d, 2) << "a menu that stays is copied, and the moving piece drawn";
}

// A shipped character drawn as its file has her: upright, facing +z toward
// a camera in front of her.
TEST_F(Offscreen, ShippedCharacterStandsInFrontOfTheCamera) {
    camera({0, 1.0f, 2.6f}, {0, 0.9f, 0});   // she faces +z, so the camera stands there
    GameObject& sun = engine.create_object("Sun");
    sun.transform().set_euler_angles({40, 20, 0});
    sun.add_component<Light>();
    const auto model = load_model(asset_path("characters/girl.glb"), services.log);
    ASSERT_TRUE(model);
    instantiate_model(engine, *model);
    const Picture p = draw("girl");
    int top = p.h, bottom = 0, left = p.w, right = 0;
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x)
            if (glm::length(p.at(x, y) - Vec3(0.2f, 0.4f, 0.8f)) > 0.05f) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
                left = std::min(left, x);
                right = std::max(right, x);
            }
    ASSERT_LT(top, bottom) << "something is drawn";
    EXPECT_GT(bottom - top, (right - left) / 2) << "upright";
    EXPECT_NEAR((left + right) / 2, p.w / 2, p.w / 10) << "in the middle";
    for (const auto& e : services.log.entries()) ADD_FAILURE() << e.text;
}

// A world-space canvas (a bar over someone's head) is drawn where its object
// stands, seen through the main camera.
TEST_F(Offscreen, WorldSpaceCanvasSitsWhereItsObjectStands) {
    camera({0, 2, -4}, {0, 2, 0});
    add_ui_overlay(*renderer, load_ui_fonts(services.log));
    GameObject& bar = engine.create_object("HealthBar");
    bar.transform().set_position({1, 2, 0});
    auto& canvas = bar.add_component<ui::Canvas>();
    canvas.render_mode = ui::RenderMode::WorldSpace;
    canvas.world_size = {100, 20};
    canvas.world_scale = 0.01f;   // one metre wide
    GameObject& fill = engine.create_object("Fill", &bar.transform());
    fill.add_component<ui::UiRect>().fill_parent();
    fill.add_component<ui::Image>().color = {1, 0, 0, 1};
    engine.step(1.0 / 60);
    const Picture p = draw("world_bar");
    const Camera& cam = *Camera::main(engine);
    const Vec3 at = cam.world_to_screen_point({1, 2, 0}, {static_cast<float>(p.w), static_cast<float>(p.h)});
    EXPECT_GT(at.x, p.w / 2 + 20) << "to the right of the middle, as +x is";
    EXPECT_GT(p.at(static_cast<int>(at.x), static_cast<int>(at.y)).x, 0.9f);
    EXPECT_LT(p.at(p.w / 2 - 40, static_cast<int>(at.y)).x, 0.5f) << "and only there";
}

// The player's picture settings: shadows turned on where the machine's own
// choice left them off (and off again), and a short draw distance that stops
// drawing what lies beyond it.
TEST_F(Offscreen, ThePlayersShadowAndDistanceChoicesCountAtOnce) {
    RendererOptions off;
    off.shadows = RendererOptions::Shadows::Off;
    renderer = std::make_unique<Renderer>(services.log, off);
    Camera& cam = *camera({6, 8, -6}, {0, 0, 1}).get_component<Camera>();
    GameObject& sun = engine.create_object("Sun");
    sun.transform().set_euler_angles({45, 0, 0});
    sun.add_component<Light>();
    thing(Mesh::plane({400, 400}), {0, 0, 0}, {0.3f, 0.7f, 0.3f, 1});
    thing(Mesh::box({2, 2, 2}), {0, 1, 0}, {0.9f, 0.2f, 0.2f, 1});
    // 100 m straight down the view: inside the view volume only while it reaches that far.
    thing(Mesh::box({4, 4, 4}), cam.transform().position() + cam.transform().forward() * 100.0f, {0.9f, 0.9f, 0.9f, 1});
    const Vec2 size(640, 360);
    auto ground = [&](const Picture& p, Vec3 world) {
        const Vec3 s = cam.world_to_screen_point(world, size);
        return p.at(static_cast<int>(s.x), static_cast<int>(s.y)).y;
    };
    auto& quality = engine.system<GraphicsQuality>();

    const Picture plain = draw("quality_auto_off");
    quality.shadows = GraphicsQuality::Shadows::On;
    const Picture shadowed = draw("quality_shadows_on");
    EXPECT_LT(ground(shadowed, {0.5f, 0, 2.6f}), ground(plain, {0.5f, 0, 2.6f}) * 0.8f) << "the box's shadow";
    quality.shadows = GraphicsQuality::Shadows::Off;
    const Picture again = draw("quality_shadows_off");
    EXPECT_NEAR(ground(again, {0.5f, 0, 2.6f}), ground(plain, {0.5f, 0, 2.6f}), 0.02f);

    const int culled_far = renderer->stats().culled;
    quality.draw_distance = 60;
    draw("quality_near");
    EXPECT_GT(renderer->stats().culled, culled_far) << "the far box is not drawn";
    for (const auto& e : services.log.entries()) ADD_FAILURE() << e.text;
}

// What the renderer keeps from frame to frame (the shadow map of what stands
// still, the moving casters' part while they stand still, the batches) must
// not change the picture: a renderer that has drawn the scene for a while,
// with a character moving and then standing, draws what a fresh renderer draws
// of the same moment, to within rounding.
TEST_F(Offscreen, KeptWorkDrawsTheSamePictureAsAFreshRenderer) {
    Camera& cam = *camera({5, 6, -7}, {0, 0.5f, 2}).get_component<Camera>();
    cam.clear_color = {0.5f, 0.7f, 0.9f, 1};
    GameObject& sun = engine.create_object("Sun");
    sun.transform().set_euler_angles({50, 70, 0});   // shadows fall to the right, in view
    sun.add_component<Light>();
    thing(Mesh::plane({40, 40}), {0, 0, 0}, {0.4f, 0.65f, 0.35f, 1}).cast_shadows = false;
    const std::shared_ptr<const Mesh> shapes[] = {Mesh::box(), Mesh::sphere(0.5f), Mesh::cylinder(0.5f, 1, 12)};
    for (int i = 0; i < 24; ++i) {
        MeshRenderer& r = thing(shapes[i % 3], {static_cast<float>(i % 6) * 1.6f - 4, 0.5f, static_cast<float>(i / 6) * 1.8f},
                                {0.3f + 0.03f * static_cast<float>(i), 0.5f, 0.8f - 0.03f * static_cast<float>(i), 1});
        r.is_static = true;
    }
    GameObject& bone = engine.create_object("Bone");
    body_on(bone, 0.35f, 1.8f);

    auto differs = [](const Picture& a, const Picture& b) {
        EXPECT_EQ(a.w, b.w);
        double total = 0;
        int far_off = 0;
        for (std::size_t i = 0; i < a.rgba.size() && i < b.rgba.size(); ++i) {
            const int d = std::abs(int{a.rgba[i]} - int{b.rgba[i]});
            total += d;
            if (d > 16) ++far_off;
        }
        return std::pair{total / static_cast<double>(a.rgba.size()), far_off};
    };
    auto fresh_picture = [&](const char* name) {
        std::swap(renderer, kept_);
        RendererOptions options;
        options.shadows = RendererOptions::Shadows::On;
        renderer = std::make_unique<Renderer>(services.log, options);
        Picture p = draw(name);
        renderer = std::move(kept_);
        return p;
    };
    for (int f = 0; f < 6; ++f) {   // walking
        bone.transform().set_position({-2.0f + 0.5f * static_cast<float>(f), 0.9f, 1});
        draw("kept_walking");
    }
    for (const char* moment : {"moved", "standing"}) {
        if (moment[0] == 'm') bone.transform().set_position({1.5f, 0.9f, 2.5f});
        const Picture kept = draw(moment);
        const auto [mean, far_off] = differs(kept, fresh_picture(moment[0] == 'm' ? "fresh_moved" : "fresh_standing"));
        EXPECT_LT(mean, 0.5) << moment;
        EXPECT_LT(far_off, kept.w * kept.h / 2000) << moment;
    }
    for (const auto& e : services.log.entries()) ADD_FAILURE() << e.text;
}

// What the view cannot show is left out of the draw: a lit thing wholly past
// the end of a fog the colour of the sky, and a square of scenery whose far
// look is nothing; a far look that is something is drawn in its place.
TEST_F(Offscreen, WhatTheFogOrTheDistanceHidesIsNotDrawn) {
    const Vec4 sky{0.6f, 0.7f, 0.9f, 1};
    camera({0, 1, 0}, {0, 1, 10}, sky);
    RenderSettings& look = engine.system<RenderSettings>();
    look.fog_start = 10;
    look.fog_end = 40;
    const auto small = Mesh::box({1, 1, 1}), wide = Mesh::box({12, 1, 1});
    struct Case {
        const char* name;
        float z;
        bool unlit, fog, fog_is_sky;
        int far;   // 0: no far look, 1: none (null), 2: a wider box from 30 m
        bool drawn, wide_drawn;
    };
    const Case cases[] = {
        {"lit, before the fog's end", 30, false, true, true, 0, true, false},
        {"lit, past the fog's end", 45, false, true, true, 0, false, false},
        {"unlit, past the fog's end: fog never touches it", 45, true, true, true, 0, true, false},
        {"lit, past the end of a fog unlike the sky", 45, false, true, false, 0, true, false},
        {"far look of nothing, from afar", 35, false, false, true, 1, false, false},
        {"far look of nothing, near", 20, false, false, true, 1, true, false},
        {"far look of a wider box, from afar", 35, false, false, true, 2, true, true},
        {"far look of a wider box, near", 20, false, false, true, 2, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        look.fog = c.fog ? RenderSettings::Fog::Linear : RenderSettings::Fog::Off;
        look.fog_color = c.fog_is_sky ? Vec3(sky) : Vec3(0.9f, 0.5f, 0.5f);
        MeshRenderer& r = thing(small, {0, 1, c.z}, {0.9f, 0.1f, 0.1f, 1});
        auto m = Material::colored({0.9f, 0.1f, 0.1f, 1});
        m->unlit = c.unlit;
        r.set_material(m);
        if (c.far > 0) {
            r.far_distance = 30;
            if (c.far == 2) r.far_mesh = wide;
        }
        const Picture p = draw("fog_and_far_looks");
        EXPECT_EQ(renderer->stats().instances, c.drawn ? 1 : 0);
        EXPECT_EQ(renderer->stats().triangles, c.drawn ? 12 : 0) << "a box, near look or far";
        // 4 m off the middle only the wide box reaches
        const Camera& cam = *Camera::main(engine);
        const Vec3 s = cam.world_to_screen_point({4, 1, c.z}, {static_cast<float>(p.w), static_cast<float>(p.h)});
        const Vec3 beside = p.at(static_cast<int>(s.x), static_cast<int>(s.y));
        EXPECT_EQ(beside.x > beside.z, c.wide_drawn) << "red beside the middle";
        r.game_object().set_active(false);
    }
}

// A mesh wholly behind the solid boxes another declares is not drawn, a
// person too, and the picture is the same as with nothing left out. A wall
// seen through, see-through in its material, or not drawn from afar hides nothing.
TEST_F(Offscreen, WhatASolidWallHidesIsNotDrawnAndThePictureIsTheSame) {
    camera({0, 1.5f, 0}, {0, 1.5f, 10});
    thing(Mesh::plane({40, 60}), {0, 0, 10}, {0.4f, 0.65f, 0.35f, 1});
    thing(Mesh::box({1, 1, 1}), {0, 1, 16}, {0.9f, 0.1f, 0.1f, 1});   // behind the wall
    thing(Mesh::box({1, 1, 1}), {2.6f, 1, 16}, {0.1f, 0.1f, 0.9f, 1});   // its right half beside it
    GameObject& bone = engine.create_object("Bone");
    bone.transform().set_position({-0.6f, 1, 18});
    body_on(bone, 0.3f, 1.6f);

    struct Case {
        const char* name;
        int look;   // 0 solid, 1 see-through, 2 see-through material, 3 nothing from afar
        int hidden;
    };
    const Case cases[] = {{"solid", 0, 2}, {"seen through", 1, 0}, {"see-through material", 2, 0}, {"no far look, from afar", 3, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeshRenderer& wall = thing(Mesh::box({4, 3, 0.4f}), {0, 1.5f, 10}, {0.8f, 0.8f, 0.7f, 1});
        wall.occluders = {glm::scale(Mat4(1.0f), Vec3(4, 3, 0.4f))};
        wall.see_through = c.look == 1;
        if (c.look == 2) {
            auto glass = Material::colored({0.8f, 0.8f, 0.7f, 0.5f});
            glass->transparent = true;
            wall.set_material(glass);
        }
        if (c.look == 3) wall.far_distance = 5;
        const Picture p = draw("occluded");
        EXPECT_EQ(renderer->stats().occluded, c.hidden);
        std::swap(renderer, kept_);
        RendererOptions all;
        all.shadows = RendererOptions::Shadows::On;
        all.occlusion = false;
        renderer = std::make_unique<Renderer>(services.log, all);
        const Picture whole = draw("not_occluded");
        EXPECT_EQ(renderer->stats().occluded, 0);
        renderer = std::move(kept_);
        EXPECT_EQ(p.rgba, whole.rgba) << "the same picture";
        wall.game_object().set_active(false);
    }
}
