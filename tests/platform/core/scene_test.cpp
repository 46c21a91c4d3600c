/*
 * Checks how scenes replace one another. Builders are registered under a name and an index; a test
 * asks for a load, steps the engine, then looks at the active scene, at handles to old objects and
 * at what was logged. The fixture's scenes write to one journal and one preload list, so the order
 * of callbacks and of preload work can be compared. The last test stands outside the fixture and
 * compares physics steps between separate worlds.
 */
#include <gtest/gtest.h>

#include "probe.h"

using namespace engine;
using test::Journal;
using test::Probe;
using test::World;

namespace {

class Survivor : public Component {
public:
    void awake() override { engine().dont_destroy_on_load(game_object()); }
};

struct Scenes : ::testing::Test {
    Journal j;   // outlives the engine, whose teardown still writes to it
    World w;
    std::vector<std::string> preloaded;
    void SetUp() override {
        auto& reg = w.engine.scenes();
        // The builder runs again at each load of its scene, so a reload makes a new object with a
        // new probe.
        reg.add("0_MainMenu", 0, [this](Engine& e) { e.create_object("Menu").add_component<Probe>(j, "menu"); });
        reg.add("1_Levels", 1, [this](Engine& e) { e.create_object("Levels").add_component<Probe>(j, "levels"); });
        reg.add(
            "2_GamePlay", 2, [this](Engine& e) { e.create_object("Play").add_component<Probe>(j, "play"); },
            {[this] { preloaded.push_back("models"); }, [this] { preloaded.push_back("sounds"); },
             [this] { preloaded.push_back("pictures"); }});
    }
};

TEST_F(Scenes, LoadAtOnceByNameAndIndexAndReload) {
    w.engine.load_scene("0_MainMenu");
    w.frames(1);
    EXPECT_EQ(w.engine.active_scene().build_index(), 0);
    // A Ref turns empty when its object is destroyed, so it shows the old object gone even where a
    // new one bears the same name, as after the reload below.
    Ref<GameObject> menu = w.engine.find("Menu");
    ASSERT_TRUE(menu);

    w.engine.load_scene(1);
    w.frames(1);
    EXPECT_FALSE(menu) << "the old scene's objects are gone";
    EXPECT_EQ(w.engine.active_scene().name(), "1_Levels");
    Ref<GameObject> levels = w.engine.find("Levels");

    w.engine.reload_scene();
    w.frames(1);
    EXPECT_FALSE(levels);
    EXPECT_NE(w.engine.find("Levels"), nullptr);
    EXPECT_EQ(w.engine.active_scene().build_index(), 1);

    // An unknown name and an unused index log one error each and leave the active scene as it was.
    w.engine.load_scene("NoSuchScene");
    w.engine.load_scene(42);
    w.frames(1);
    EXPECT_EQ(w.services.log.count(LogLevel::Error), 2u);
    EXPECT_EQ(w.engine.active_scene().name(), "1_Levels");
}

TEST_F(Scenes, BackgroundLoadReportsProgressThenSwitches) {
    w.engine.load_scene("1_Levels");
    w.frames(1);
    auto load = w.engine.load_scene_async("2_GamePlay");
    ASSERT_TRUE(load);
    std::vector<float> progress{load->progress()};
    // The size limit stops the loop after 19 frames, so a load that never finishes fails the
    // comparison below instead of hanging the test.
    while (!load->is_done() && progress.size() < 20) {
        EXPECT_EQ(w.engine.active_scene().name(), "1_Levels");
        w.frames(1);
        progress.push_back(load->progress());
    }
    // The 0.0 is read before any frame; three preload steps and the switch then take four frames,
    // each adding 0.25.
    EXPECT_EQ(progress, (std::vector<float>{0.0f, 0.25f, 0.5f, 0.75f, 1.0f}));
    EXPECT_EQ(preloaded, (std::vector<std::string>{"models", "sounds", "pictures"}));
    EXPECT_EQ(w.engine.active_scene().name(), "2_GamePlay");
    EXPECT_NE(w.engine.find("Play"), nullptr);
}

TEST_F(Scenes, PersistentObjectsSurviveLoads) {
    GameObject& keeper = w.engine.create_object("Promotion");
    keeper.add_component<Survivor>();
    // Only the parent is marked persistent: the child has to survive both loads through its
    // parent.
    GameObject& child = w.engine.create_object("Panel", &keeper.transform());
    Ref<GameObject> k = &keeper, c = &child;
    w.engine.load_scene("0_MainMenu");
    w.frames(1);
    w.engine.load_scene("1_Levels");
    w.frames(1);
    EXPECT_TRUE(k);
    EXPECT_TRUE(c);
    EXPECT_TRUE(keeper.persistent());
    EXPECT_EQ(w.engine.find("Promotion/Panel"), &child);
}

TEST_F(Scenes, LoadedListenersHearEachLoad) {
    std::vector<std::string> heard;
    w.engine.on_scene_loaded([&](const Scene& s) { heard.push_back(s.name()); });
    w.engine.load_scene("0_MainMenu");
    w.frames(1);
    w.engine.load_scene("1_Levels");
    w.frames(1);
    EXPECT_EQ(heard, (std::vector<std::string>{"0_MainMenu", "1_Levels"}));
    // The switch comes after the starts within a step. Frame 1 ends with the menu awake and
    // enabled; frame 2 starts it, then tears it down and builds the levels, whose own start would
    // need a third frame.
    EXPECT_EQ(j.take(), (std::vector<std::string>{"menu.awake", "menu.enable", "menu.start", "menu.disable", "menu.destroy",
                                                  "levels.awake", "levels.enable"}));
}

}  // namespace

namespace {

class FixedCounter : public Component {
public:
    explicit FixedCounter(int& n) : n_(n) {}
    void fixed_update() override { ++n_; }

private:
    int& n_;
};

}  // namespace

// A scene's physics steps fall on the same frames of its own however long the
// scene before it ran: time the last scene left over is not carried into the
// next one, so a level plays the same whichever way the player came to it.
TEST(SceneLoad, PhysicsStepsCountFromTheScenesOwnFirstFrame) {
    auto steps_per_frame = [](int frames_before) {
        // A new world for each run, so nothing but the number of earlier frames differs between
        // runs.
        World w;
        int fixed = 0;
        w.engine.scenes().add("0_Before", 0, [](Engine& e) { e.create_object("Before"); });
        w.engine.scenes().add("1_After", 1, [&fixed](Engine& e) {
            e.create_object("Counter").add_component<FixedCounter>(fixed);
        });
        w.engine.load_scene("0_Before");
        w.frames(frames_before);
        w.engine.load_scene("1_After");
        std::vector<int> seen;
        for (int i = 0; i < 8; ++i) {
            w.frames(1);
            // These are running totals: a step that falls one frame early or late shows here even
            // if the totals after eight frames agree.
            seen.push_back(fixed);
        }
        return seen;
    };
    const std::vector<int> fresh = steps_per_frame(1);
    // Physics runs at about 50 steps to 60 frames a second, so different run lengths leave
    // different remainders: 2 frames last 0.033 s, 3 last 0.05 s. Any remainder carried over would
    // shift the steps.
    for (int before : {2, 3, 4, 5, 7}) EXPECT_EQ(steps_per_frame(before), fresh) << before << " frames before";
}
