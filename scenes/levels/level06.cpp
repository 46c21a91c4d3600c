// Level 6: the checkpoint race against Marlowe.
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <utility>

#include "flow/checkPoints.h"
#include "platform/nav/path_follower.h"
#include "platform/physics/physics.h"
#include "platform/render/components.h"
#include "platform/render/material.h"
#include "platform/render/mesh.h"
#include "flow/GameController.h"
#include "flow/levelWiseObjectActive.h"
#include "platform/core/text.h"
#include "flow/GameManager.h"
#include "platform/ui/ui.h"
#include "scenes/levels/boards.h"
#include "scenes/levels/level_context.h"
#include "scenes/ui_kit.h"
#include "scenes/world/cast.h"
#include "scenes/world_kit.h"

namespace scenes {

using namespace engine;

namespace {
// The race: rings west along Station Road from her start, north up Mill Road
// and west along High Street to the crossing by the school's south gate.
// The seventh stands clear of the car parked on High Street's south side.
constexpr std::array<Vec2, 8> kTrail{{
    {5, -81.3f}, {-4, -81.3f}, {-4, -72}, {-4, -63}, {-4, -54}, {-12, -54}, {-22, -54}, {-27.6f, -54},
}};
// Marlowe runs a lane beside the rings, from her place beside Lily's start.
constexpr std::array<Vec2, 9> kMarloweLane{{
    {11.42f, -79.3f}, {5, -79.3f}, {-2, -79.3f}, {-2, -72}, {-2, -63}, {-2, -52}, {-12, -52}, {-20, -52}, {-27.6f, -52},
}};
constexpr float kCheckpointRadius = 1.6f;
// A ring is a low green pad laid over the ground: its top this far above the
// ground all over it, its edge going down a little into the ground.
constexpr float kPadTop = 0.1f, kPadFoot = 0.05f;
// Marlowe jogs beside the rings: quick enough to make the race a race, with
// time enough for a thumb on a phone (the bot, running straight for every
// ring, is through the last one about 7 s before she ends her lane).
constexpr float kMarloweSpeed = 2.7f;

Vec3 on_ground(Vec2 p) { return {p.x, ground_height(p.x, p.y), p.y}; }

// Marlowe, wherever the race left her, comes up to Lily at the finish while
// the closing words are faded in: she stands a couple of steps ahead of her
// and to the right, in the view, turned to her.
class MarloweComesUp : public Component {
public:
    Ref<GameObject> racer;

    void on_enable() override {
        GameObject* marlowe = racer.get();
        GameObject* lily = engine().find("Player");
        GameObject* lens = engine().find("Main Camera");
        if (!marlowe || !lily || !lens) return;
        if (auto* run = marlowe->get_component<PathFollower>()) run->stop();
        const Vec3 her = lily->transform().position();
        Vec3 ahead = lens->transform().forward();
        ahead.y = 0;
        if (glm::dot(ahead, ahead) < 1e-6f) return;
        ahead = glm::normalize(ahead);
        const Vec3 right(ahead.z, 0, -ahead.x);
        const Vec2 spot = Vec2(her.x, her.z) + Vec2(ahead.x, ahead.z) * kComeUpAhead + Vec2(right.x, right.z) * kComeUpAside;
        marlowe->transform().set_position(on_ground(spot));
        marlowe->transform().look_at({her.x, marlowe->transform().position().y, her.z});
    }

private:
    static constexpr float kComeUpAhead = 2.2f, kComeUpAside = 0.8f;
};

// The race's board at the top of the screen: the rings run so far, and how
// far Marlowe still has to go to the end of her lane, the race's clock. It
// goes when the race is decided (the last ring, or Marlowe first).
class RaceBoard : public Component {
public:
    Ref<GameObject> racer;
    Ref<ui::Text> rings, marlowe;

    void update() override {
        const GameManager& gm = GameManager::Instance();
        if (ui::Text* t = rings.get()) t->text = cat("Rings: ", gm.checkpointsCollected, "/", kTrail.size());
        const GameObject* m = racer.get();
        const auto* run = m ? m->get_component<PathFollower>() : nullptr;
        if (ui::Text* t = marlowe.get(); t && run) {
            const int left = static_cast<int>(std::ceil(std::max(0.0f, run->length() - run->distance())));
            t->text = cat("Marlowe has ", left, " m to go");
        }
    }
};

// The ring's pad around `centre`, in the ring's own space (its origin on the
// ground at the centre). Mill Road leans across and climbs: a flat disc there
// sank a third of a metre into the road on its high side and stood off it on
// the low one, so the pad follows the ground, point by point.
std::shared_ptr<Mesh> pad_on_ground(Vec2 centre) {
    constexpr int kAround = 32, kRings = 6;
    auto m = std::make_shared<Mesh>();
    const float base = ground_height(centre.x, centre.y);
    const auto at = [&](float r, int j, float lift) {
        const float phi = static_cast<float>(j) / static_cast<float>(kAround) * 2.0f * std::numbers::pi_v<float>;
        const float x = r * std::cos(phi), z = r * std::sin(phi);
        return Vec3(x, ground_height(centre.x + x, centre.y + z) - base + lift, z);
    };
    // Wound to face `out` whatever the order the corners come in.
    const auto triangle = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c, Vec3 out) {
        const Vec3 face = glm::cross(m->positions[b] - m->positions[a], m->positions[c] - m->positions[a]);
        if (glm::dot(face, out) < 0) std::swap(b, c);
        m->indices.insert(m->indices.end(), {a, b, c});
    };
    // The top: a centre and rings of points out to the rim.
    m->positions.push_back(at(0, 0, kPadTop));
    for (int i = 1; i <= kRings; ++i) {
        const float r = kCheckpointRadius * static_cast<float>(i) / static_cast<float>(kRings);
        for (int j = 0; j < kAround; ++j) m->positions.push_back(at(r, j, kPadTop));
    }
    const auto top = [](int i, int j) { return static_cast<std::uint32_t>(i == 0 ? 0 : 1 + (i - 1) * kAround + (j % kAround)); };
    for (int j = 0; j < kAround; ++j) triangle(top(0, 0), top(1, j), top(1, j + 1), vec3_up);
    for (int i = 1; i < kRings; ++i)
        for (int j = 0; j < kAround; ++j) {
            triangle(top(i, j), top(i + 1, j), top(i + 1, j + 1), vec3_up);
            triangle(top(i, j), top(i + 1, j + 1), top(i, j + 1), vec3_up);
        }
    // The edge, all round, from the rim down into the ground.
    const auto edge = static_cast<std::uint32_t>(m->positions.size());
    for (int j = 0; j < kAround; ++j) {
        m->positions.push_back(at(kCheckpointRadius, j, kPadTop));
        m->positions.push_back(at(kCheckpointRadius, j, -kPadFoot));
    }
    for (int j = 0; j < kAround; ++j) {
        const std::uint32_t a = edge + 2 * static_cast<std::uint32_t>(j), b = edge + 2 * static_cast<std::uint32_t>((j + 1) % kAround);
        const Vec3 out = m->positions[a] * Vec3(1, 0, 1);
        triangle(a, a + 1, b + 1, out);
        triangle(a, b + 1, b, out);
    }
    m->recalculate_normals();
    m->recalculate_bounds();
    m->name = "RacePad";
    return m;
}
}  // namespace

void build_level06(LevelContext& ctx) {
    Engine& e = ctx.e;
    GameObject& root = ctx.root_of(6);
    GameObject& trail = child(e, root, "Check_Point6");
    for (std::size_t k = 1; k <= kTrail.size(); ++k) {
        GameObject& point = child(e, trail, cat("c_point (", k, ")"), on_ground(kTrail[k - 1]), k == 1);
        point.set_tag(k == kTrail.size() ? "pointend" : "point");
        point.add_component<checkPoints>();
        auto& look_of = point.add_component<MeshRenderer>();
        look_of.mesh = pad_on_ground(kTrail[k - 1]);
        look_of.set_material(Material::colored({0.2f, 0.75f, 0.45f, 1}, "checkpoint"));
        auto& ring = point.add_component<SphereCollider>();
        ring.is_trigger = true;
        ring.radius = kCheckpointRadius;
    }
    GameObject& marlowe = person(e, root, "Marlowe", "characters/marlowe.glb", on_ground(kMarloweLane[0]), 270);
    PathFollower& walk = marlowe.add_component<PathFollower>();
    for (Vec2 p : kMarloweLane) walk.waypoints.push_back(on_ground(p));
    walk.mode = PathFollower::Mode::Once;
    walk.speed = kMarloweSpeed;
    // She waits at the start while the opening story is read; the race's start step sends her off.
    walk.play_on_start = false;
    GameObject& card = level_board(e, root, "Level6Board", "RaceCard", {0, 12}, {420, 100});
    GameObject& rings = kit::label(e, card, "RingCount", cat("Rings: 0/", kTrail.size()), kit::at({0.5f, 0}, {0, 8}, {400, 48}), 36,
                                   kit::colour::white);
    GameObject& lane = kit::label(e, card, "MarloweLine", "", kit::at({0.5f, 0}, {0, 58}, {400, 34}), 26, kit::colour::cream);
    RaceBoard& board = card.add_component<RaceBoard>();
    board.racer = marlowe.ref();
    board.rings = rings.get_component<ui::Text>();
    board.marlowe = lane.get_component<ui::Text>();
    // fatBoys[6] comes on with the closing dialogue.
    if (ctx.objectives.fatBoys.size() > 6)
        if (GameObject* closing = ctx.objectives.fatBoys[6].get())
            child(e, *closing, "MarloweAtTheFinish").add_component<MarloweComesUp>().racer = marlowe.ref();
}

}  // namespace scenes
