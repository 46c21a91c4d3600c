// Level 2: the homework run, out to the homework at home and back to the
// teacher in the school yard.
#include <array>

#include "flow/GameController.h"
#include "flow/GameManager.h"
#include "flow/levelWiseObjectActive.h"
#include "platform/physics/physics.h"
#include "platform/render/components.h"
#include "platform/render/material.h"
#include "platform/render/mesh.h"
#include "scenes/classroom.h"
#include "scenes/levels/boards.h"
#include "scenes/levels/level_context.h"
#include "scenes/ui_kit.h"
#include "scenes/world_kit.h"

namespace scenes {

using namespace engine;

namespace {
// Places from the world's map, feet on the ground.
constexpr Vec3 kStartAt{-27.6f, -6.342f, -45.1f};      // just inside the south gate
constexpr Vec3 kHomeworkAt{-32.0f, -6.342f, -63.5f};   // on the garden path of her home
constexpr Vec3 kTeacherAt{-28.0f, -6.86f, -27.0f};     // Miss Rose waits in the yard
constexpr Vec3 kTableAt{-26.2f, -6.86f, -27.0f};       // her table, where the homework lands
// The first arrow, on the pavement by the crossing a step to her left: the
// way runs out almost along the camera's line past her, so an arrow on it
// would lie behind her body as the play opens.
constexpr Vec3 kGoArrowAt{-26.6f, -6.342f, -50.8f};
// The arrow back, on the lawn a couple of steps to her right of the homework,
// pointing back to the school: she picks the book up facing her house with
// the camera behind her, so an arrow out along the way back would lie behind
// the lens, and one on the path ahead would lie behind her body. Here it is
// in the view beside her as she takes the book, and says "turn round".
constexpr Vec3 kBackArrowAt{-34.2f, -6.342f, -63.3f};
// The volumes reach well above and below the ground, so they are walked
// into wherever the ground's height settles.
constexpr float kVolumeHeight = 6;
constexpr Vec2 kHomeworkReach{2.0f, 2.0f};
constexpr Vec2 kTeacherReach{2.6f, 2.6f};
constexpr Vec3 kBookSize{0.6f, 0.12f, 0.45f};
constexpr Vec4 kBookColour{0.2f, 0.4f, 0.95f, 1};
constexpr Vec4 kGlowColour{1.0f, 0.9f, 0.35f, 1};
constexpr Vec3 kTableSize{1.6f, 0.8f, 0.9f};
// A soft shaft of the glow's light over the homework, well above a grown-up's
// head: from the gate, 18 m off across the street, the book is a speck behind
// her head and the disc a sliver, but the shaft shows at once where it lies.
constexpr float kBeamHeight = 4.5f;
constexpr float kBeamRadius = 0.3f;
constexpr Vec4 kBeamColour{1.0f, 0.82f, 0.15f, 0.7f};

// The line at the top of the screen: what to do now. Mum's story says where
// the homework is, but once it is closed nothing else says so, and on the
// way back nothing says who takes it.
enum class Errand { Fetch, Deliver, Done };
const std::array<const char*, 3> kErrandLines{{
    "Fetch your homework from the garden path at home",
    "Take the homework to Miss Rose in the school yard",
    "Homework handed in!",
}};

// Keeps the line on the errand's step: the homework in her hands, then on
// the teacher's table.
class ErrandLine : public Component {
public:
    Ref<ui::Text> line;
    Ref<GameObject> delivered;

    void update() override {
        const GameObject* on_table = delivered.get();
        const Errand now = on_table && on_table->active_self() ? Errand::Done
                           : GameManager::Instance().isHomewrokCollect ? Errand::Deliver
                                                                       : Errand::Fetch;
        const char* want = kErrandLines[static_cast<std::size_t>(now)];
        if (ui::Text* text = line.get(); text && text->text != want) text->text = want;
    }
};

void look(GameObject& o, std::shared_ptr<Mesh> mesh, Vec4 colour, const char* name) {
    auto& r = o.add_component<MeshRenderer>();
    r.mesh = std::move(mesh);
    r.set_material(Material::colored(colour, name));
}

// A trigger volume standing on `feet`, tagged, with a glowing disc on the ground.
GameObject& walk_in_place(Engine& e, GameObject& root, const char* name, const char* tag, Vec3 feet, Vec2 reach) {
    GameObject& place = child(e, root, name, feet);
    place.set_tag(tag);
    auto& volume = place.add_component<BoxCollider>();
    volume.size = {reach.x, kVolumeHeight, reach.y};
    volume.is_trigger = true;
    GameObject& glow = child(e, place, "Glow", {0, 0.01f, 0});
    look(glow, Mesh::cylinder(reach.x * 0.5f, 0.02f, 24), kGlowColour, "glow");
    return place;
}
}  // namespace

void build_level02(LevelContext& ctx) {
    Engine& e = ctx.e;
    levelWiseObjectActive& objectives = ctx.objectives;
    GameObject& root = ctx.root_of(2);
    classroom::give_hero_collector(ctx);

    // The guide arrows: from the crossing outside the gate towards her home,
    // then from her home back towards the school.
    objectives.GoArrow.push_back(classroom::guide_arrow(e, root, "GoArrow", kGoArrowAt, kHomeworkAt, false, 0).ref());
    GameObject& back_arrow = classroom::guide_arrow(e, root, "BackArrow", kBackArrowAt, kStartAt, false, 0);
    objectives.BackArrow.push_back(back_arrow.ref());

    // The homework: a blue exercise book on the path, picked up by walking over it.
    GameObject& homework = walk_in_place(e, root, "Homework", "Item", kHomeworkAt, kHomeworkReach);
    GameObject& book = child(e, homework, "ExerciseBook", {0, kBookSize.y * 0.5f, 0});
    look(book, Mesh::box(kBookSize), kBookColour, "exercise book");
    GameObject& beam = child(e, homework, "Beam", {0, kBeamHeight * 0.5f, 0});
    auto& shaft = beam.add_component<MeshRenderer>();
    shaft.mesh = Mesh::cylinder(kBeamRadius, kBeamHeight, 16);
    auto light = Material::colored(kBeamColour, "homework beam");
    light->unlit = true;
    light->transparent = true;
    shaft.set_material(light);
    shaft.cast_shadows = false;

    // The teacher's spot: handing the homework in there starts the delivery
    // story. It comes with the arrow back, so it is there only once the
    // homework is in her hands: walking to the teacher first wins nothing.
    GameObject& delivery = walk_in_place(e, back_arrow, "DeliveryPoint", "Homework", {}, kTeacherReach);
    delivery.transform().set_position_and_rotation(kTeacherAt, quat_identity());
    GameObject& table = child(e, root, "TeachersTable", kTableAt + Vec3{0, kTableSize.y * 0.5f, 0});
    look(table, Mesh::box(kTableSize), {0.62f, 0.42f, 0.25f, 1}, "table");
    // Shown once it is handed in: the homework on her table.
    GameObject& delivered =
        child(e, root, "HomeworkDelivered", kTableAt + Vec3{0, kTableSize.y + kBookSize.y * 0.5f, 0}, false);
    look(delivered, Mesh::box(kBookSize), kBookColour, "exercise book");
    objectives.homeworkDeliveryAnim = delivered.ref();

    classroom::build_story_book(e, root);

    // Over the play, clear of the bars on the left and the pause on the
    // right; it takes no fingers, so a drag there still turns the view.
    GameObject& guide = kit::canvas(e, "Level2Guide", 2);
    guide.transform().set_parent(&root.transform(), false);
    GameObject& objective = objective_line(e, guide, "ErrandCard", "Errand", kErrandLines[0]);
    ErrandLine& errand = guide.add_component<ErrandLine>();
    errand.line = objective.get_component<ui::Text>();
    errand.delivered = delivered.ref();
}

}  // namespace scenes
