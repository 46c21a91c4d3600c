// The classroom missions on the real gameplay scene: the homework, the
// classroom door, the alphabet lesson, the picture puzzle and the story book.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "flow/GamePlayScript.h"
#include "flow/levelWiseObjectActive.h"
#include "game_fixture.h"
#include "missions/alphabet_game.h"
#include "missions/picture_puzzle.h"
#include "missions/player_collection.h"
#include "missions/story_book.h"
#include "platform/audio/audio_source.h"
#include "platform/kit/third_person_controller.h"
#include "platform/kit/third_person_input.h"
#include "platform/nav/nav_world.h"
#include "platform/physics/physics.h"
#include "platform/kit/third_person_camera.h"
#include "platform/render/components.h"
#include "platform/render/mesh.h"

namespace {

using engine::GameObject;

struct Classroom : test::Game {
    explicit Classroom(int level) : Game(level, level) { load("2_GamePlay"); }

    playerCollection& hero() { return *object("Player").get_component<playerCollection>(); }
    bool hero_held() {
        GameObject& p = object("Player");
        return p.get_component<engine::ThirdPersonController>()->lockMovement &&
               p.get_component<engine::ThirdPersonInput>()->lockInput;
    }
    // The hero's collector hears her walk into a volume.
    void walk_into(GameObject& volume) { hero().on_trigger_enter(*volume.get_component<engine::Collider>()); }
    void enter_class() {
        GameObject& door = engine.create_object("TestDoor");
        door.set_tag("class");
        door.add_component<engine::BoxCollider>().is_trigger = true;
        walk_into(door);
        frames(1);
    }
    int score() { return gm().englishClassScore; }

    // A guide arrow's tail, tip and barbs, along each piece's own length
    // (their boxes are 1.8 and 1.3 long).
    struct ArrowPart {
        const char* what;
        engine::Vec3 at;
    };
    std::vector<ArrowPart> arrow_parts(GameObject& arrow) {
        const engine::Transform& shaft = *arrow.transform().find("Body/Shaft");
        const engine::Transform& left = *arrow.transform().find("Body/BarbLeft");
        const engine::Transform& right = *arrow.transform().find("Body/BarbRight");
        return {{"tail", shaft.transform_point({0, 0, -0.85f})},
                {"tip", shaft.transform_point({0, 0, 0.85f})},
                {"left barb", left.transform_point({0, 0, -0.6f})},
                {"right barb", right.transform_point({0, 0, -0.6f})}};
    }
    // Her body hides none of the arrow from the camera.
    void expect_not_hidden_by_her(const std::vector<ArrowPart>& parts) {
        const engine::Vec3 eye = object("Main Camera").transform().position();
        auto& physics = engine.system<engine::PhysicsWorld>();
        for (const ArrowPart& part : parts) {
            const engine::Vec3 to = part.at - eye;
            engine::RaycastHit hit;
            EXPECT_FALSE(physics.raycast(eye, glm::normalize(to), glm::length(to), engine::layer_bit(engine::hero_layer), hit))
                << "her body hides the arrow's " << part.what;
        }
    }
    // The arrow lies on walkable ground with a way from there to `target`,
    // and points at it. The ground point under it, if there is one.
    std::optional<engine::Vec3> expect_on_the_way_to(GameObject& arrow, engine::Vec3 target) {
        using engine::Vec3;
        const Vec3 at = arrow.transform().position();
        const auto& nav = engine.system<engine::NavWorld>();
        const auto ground = nav.nearest_point(at);
        EXPECT_TRUE(ground.has_value());
        if (!ground) return std::nullopt;
        EXPECT_LT(glm::distance(Vec3(ground->x, 0, ground->z), Vec3(at.x, 0, at.z)), 0.1f) << "off the walkable ground";
        EXPECT_EQ(nav.find_path(*ground, target).status, engine::NavPathStatus::Complete);
        const Vec3 ahead = arrow.transform().forward(), way = target - at;
        EXPECT_GT(glm::dot(glm::normalize(Vec3(ahead.x, 0, ahead.z)), glm::normalize(Vec3(way.x, 0, way.z))), 0.99f);
        return ground;
    }
};

// --- Homework and the classroom door -------------------------------------------------------

TEST(Homework, TheSameHomeworkReportedTwiceIsPickedUpOnce) {
    Classroom g(2);
    levelWiseObjectActive::Static->startLevel2();
    GameObject& homework = g.object("Homework");
    g.walk_into(homework);
    EXPECT_TRUE(g.gm().isHomewrokCollect);
    EXPECT_TRUE(g.active("BackArrow"));
    // Both the hero's capsule and her fists may report the same pickup in one
    // step; a second pickup would switch the arrow off again.
    g.object("GoArrow").set_active(true);
    g.walk_into(homework);
    EXPECT_TRUE(g.active("GoArrow"));
    g.frames(1);
    EXPECT_EQ(g.engine.find_including_inactive("Homework"), nullptr);
}

// As the play opens, with the camera straight behind her, her body hides no
// part of the first arrow: the camera sees its tail, its tip and both barbs
// past her. It lies on walkable ground on her way and points to the homework.
TEST(Homework, TheFirstArrowIsInSightPastHerAsThePlayOpens) {
    using engine::Vec3;
    Classroom g(2);
    ASSERT_TRUE(g.past_the_opening_story());
    g.seconds(1);
    ASSERT_TRUE(g.active("GoArrow"));
    GameObject& arrow = g.object("GoArrow");
    g.expect_not_hidden_by_her(g.arrow_parts(arrow));

    const Vec3 at = arrow.transform().position(), homework = g.object("Homework").transform().position();
    const auto ground = g.expect_on_the_way_to(arrow, homework);
    ASSERT_TRUE(ground.has_value());
    const auto& nav = g.engine.system<engine::NavWorld>();
    const Vec3 start = g.object("Player").transform().position();
    EXPECT_LT(glm::distance(start, at) + nav.find_path(*ground, homework).length(), nav.find_path(start, homework).length() + 2.0f)
        << "the arrow is not on her way";
}

// She picks up the homework facing her house, with the camera behind her on
// the way she came: the arrow back is then in the view, in front of the
// lens, its tail, tip and barbs on the screen and none hidden by her, on
// walkable ground and pointing back the way to the school's gate.
TEST(Homework, TheArrowBackIsInSightAsSheTakesTheHomework) {
    using engine::Vec3;
    Classroom g(2);
    ASSERT_TRUE(g.past_the_opening_story());
    g.seconds(1);
    GameObject& homework = g.object("Homework");
    const Vec3 book = homework.transform().position(), gate = g.object("StartMarker").transform().position();
    // A few steps short of it, on her way in from the gate, walking on.
    const Vec3 way_in = glm::normalize(Vec3(book.x - gate.x, 0, book.z - gate.z));
    const Vec3 from = book - way_in * 4.0f;
    GameObject& hero = g.object("Player");
    hero.transform().set_position({from.x, book.y, from.z});
    hero.transform().look_at(hero.transform().position() + way_in);
    auto* view = g.engine.find_object_of_type<engine::ThirdPersonCamera>();
    ASSERT_NE(view, nullptr);
    view->init();
    g.engine.input().set_move({0, 1});
    for (int i = 0; i < 180 && !g.active("BackArrow"); ++i) g.frames(1);
    g.engine.input().set_move({0, 0});
    ASSERT_TRUE(g.active("BackArrow"));

    GameObject& arrow = g.object("BackArrow");
    const auto parts = g.arrow_parts(arrow);
    GameObject& camera = g.object("Main Camera");
    const auto* lens = camera.get_component<engine::Camera>();
    ASSERT_NE(lens, nullptr);
    const engine::Vec2 screen{1280, 720};
    for (const auto& part : parts) {
        const Vec3 p = lens->world_to_screen_point(part.at, screen);
        EXPECT_GT(p.z, lens->near_clip) << "the arrow's " << part.what << " is behind the lens";
        EXPECT_TRUE(p.x > 0 && p.x < screen.x && p.y > 0 && p.y < screen.y)
            << "the arrow's " << part.what << " is off the screen at " << p.x << ", " << p.y;
    }
    g.expect_not_hidden_by_her(parts);
    EXPECT_TRUE(g.expect_on_the_way_to(arrow, gate).has_value());
}

// As the play opens the homework lies some 18 m off, across the street: a
// book and a disc on the ground there are a few pixels on the screen, so
// something of it stands tall enough to be seen at once, in the camera's
// view and with no wall or house between.
TEST(Homework, ItStandsTallInTheViewAsThePlayOpens) {
    using engine::Vec3;
    Classroom g(2);
    ASSERT_TRUE(g.past_the_opening_story());
    g.seconds(1);
    GameObject& homework = g.object("Homework");
    engine::Bounds drawn;
    for (const auto* r : homework.get_components_in_children<engine::MeshRenderer>())
        if (r->mesh) {
            const engine::Bounds b = r->mesh->bounds.transformed(r->transform().local_to_world());
            drawn.add(b.min);
            drawn.add(b.max);
        }
    ASSERT_FALSE(drawn.empty());
    const Vec3 foot = homework.transform().position();
    const Vec3 top{foot.x, drawn.max.y, foot.z};

    GameObject& camera = g.object("Main Camera");
    const auto* lens = camera.get_component<engine::Camera>();
    ASSERT_NE(lens, nullptr);
    const engine::Vec2 screen{1280, 720};
    const Vec3 low = lens->world_to_screen_point(foot, screen), high = lens->world_to_screen_point(top, screen);
    EXPECT_GT(glm::distance(foot, camera.transform().position()), 15.0f);
    for (const Vec3& p : {low, high}) {
        EXPECT_GT(p.z, 0);
        EXPECT_GT(p.x, 0);
        EXPECT_LT(p.x, screen.x);
        EXPECT_GT(p.y, 0);
        EXPECT_LT(p.y, screen.y);
    }
    EXPECT_GT(low.y - high.y, 100) << "a few pixels tall from where she starts";

    // From her head's height up, nothing of the world stands between.
    const Vec3 eye = camera.transform().position();
    const auto* view = g.engine.find_object_of_type<engine::ThirdPersonCamera>();
    ASSERT_NE(view, nullptr);
    auto& physics = g.engine.system<engine::PhysicsWorld>();
    for (float h = 1.5f; h < top.y - foot.y; h += 0.5f) {
        const Vec3 to = foot + Vec3{0, h, 0} - eye;
        engine::RaycastHit hit;
        EXPECT_FALSE(physics.raycast(eye, glm::normalize(to), glm::length(to) - 0.5f,
                                     view->cullingLayers, hit))
            << "hidden " << h << " m up";
    }
}

// The line at the top of the screen says what to do now, and nothing else
// shown at the top covers it or is covered by it.
void expect_line_clear_of_the_top(Classroom& g, int level, const char* card) {
    auto& ui = g.engine.system<engine::ui::UiSystem>();
    const auto line = ui.screen_rect(g.object(card));
    ASSERT_TRUE(line.has_value());
    // Each classroom level has a story book of its own: this level's.
    const engine::Transform* book = g.object("Level" + std::to_string(level)).transform().find("StoryBookCanvas/StoryBook");
    ASSERT_NE(book, nullptr);
    for (GameObject* other : {&g.object("HealthBar"), &g.object("StaminaBar"), &g.object("Pause"), &book->game_object()}) {
        ASSERT_TRUE(other->active_in_hierarchy()) << other->name();
        const auto r = ui.screen_rect(*other);
        ASSERT_TRUE(r.has_value()) << other->name();
        const bool apart = r->x + r->w <= line->x || line->x + line->w <= r->x || r->y + r->h <= line->y ||
                           line->y + line->h <= r->y;
        EXPECT_TRUE(apart) << card << " overlaps " << other->name();
    }
}

TEST(Homework, TheLineAtTheTopFollowsTheErrand) {
    Classroom g(2);
    ASSERT_TRUE(g.past_the_opening_story());
    g.seconds(1);
    ASSERT_TRUE(g.active("ErrandCard"));
    expect_line_clear_of_the_top(g, 2, "ErrandCard");
    auto text = [&] { return g.object("Errand").get_component<engine::ui::Text>()->text; };
    EXPECT_EQ(text(), "Fetch your homework from the garden path at home");
    g.walk_into(g.object("Homework"));
    g.frames(2);
    EXPECT_EQ(text(), "Take the homework to Miss Rose in the school yard");
    g.walk_into(g.object("DeliveryPoint"));
    g.frames(2);
    EXPECT_EQ(text(), "Homework handed in!");
}

TEST(Homework, TheTeachersSpotIsThereOnlyWithTheHomeworkInHand) {
    Classroom g(2);
    levelWiseObjectActive::Static->startLevel2();
    g.frames(1);
    EXPECT_FALSE(g.active("DeliveryPoint"));
    g.walk_into(g.object("Homework"));
    g.frames(1);
    EXPECT_TRUE(g.active("DeliveryPoint"));
}

TEST(Homework, TheTeacherTakesTheHomeworkOnce) {
    Classroom g(2);
    GameObject& desk = g.object("DeliveryPoint");
    g.walk_into(desk);
    EXPECT_TRUE(g.active("Story1"));
    EXPECT_TRUE(g.active("HomeworkDelivered"));
    EXPECT_FALSE(desk.get_component<engine::BoxCollider>()->enabled());
    g.object("HomeworkDelivered").set_active(false);
    g.walk_into(desk);
    EXPECT_FALSE(g.active("HomeworkDelivered"));
}

struct DoorCase {
    int level;
    const char* game;   // the class game the door opens, or none
};
// Test names and failures name the level, not the struct's bytes.
void PrintTo(const DoorCase& c, std::ostream* os) { *os << "level " << c.level << " " << (*c.game ? c.game : "no game"); }
std::string door_name(const ::testing::TestParamInfo<DoorCase>& c) {
    return "level" + std::to_string(c.param.level) + (*c.param.game ? std::string("_") + c.param.game : "");
}
class ClassDoor : public ::testing::TestWithParam<DoorCase> {};

TEST_P(ClassDoor, OpensTheLevelsGameOrNone) {
    const DoorCase c = GetParam();
    Classroom g(c.level);
    // Its own switch: outdoors the whole main building's inside is off anyway.
    ASSERT_TRUE(g.object("ClassRoom").active_self());
    g.enter_class();
    EXPECT_FALSE(g.object("ClassRoom").active_self());
    EXPECT_FALSE(g.active("convas"));   // the in-play controls make way
    EXPECT_EQ(g.active("AlphabetGame"), std::string(c.game) == "AlphabetGame");
    EXPECT_EQ(g.active("PicturePuzzle"), std::string(c.game) == "PicturePuzzle");
    // Held at the door while a lesson runs; a door with no lesson holds her no longer.
    EXPECT_EQ(g.hero_held(), *c.game != '\0');
}

INSTANTIATE_TEST_SUITE_P(Levels, ClassDoor,
                         ::testing::Values(DoorCase{3, "AlphabetGame"}, DoorCase{9, "PicturePuzzle"}, DoorCase{1, ""},
                                           DoorCase{2, ""}, DoorCase{5, ""}, DoorCase{8, ""}),
                         door_name);

// Level 3's line asks for the walk into the classroom until the lesson's
// board comes up; it would be drawn over the board's heading, and it does
// not come back once the lesson is over.
TEST(ClassDoor, TheLineAtTheTopGoesWhenTheLessonBegins) {
    Classroom g(3);
    g.seconds(1);
    ASSERT_TRUE(g.active("ClassLineCard"));
    expect_line_clear_of_the_top(g, 3, "ClassLineCard");
    EXPECT_EQ(g.object("ClassLine").get_component<engine::ui::Text>()->text,
              "Walk into your classroom for the English lesson");
    g.enter_class();
    g.frames(2);
    ASSERT_TRUE(g.active("AlphabetGame"));
    EXPECT_FALSE(g.active("ClassLineCard"));
    g.object("AlphabetGame").get_component<miniGame1>()->gameWin();
    g.seconds(1);
    EXPECT_FALSE(g.active("AlphabetGame"));
    EXPECT_FALSE(g.active("ClassLineCard"));
}

TEST(ClassDoor, EachLessonHasItsOwnWayToPause) {
    for (int level : {3, 9}) {
        Classroom g(level);
        g.enter_class();
        g.frames(2);
        EXPECT_FALSE(g.active("PausePopup"));
        EXPECT_TRUE(g.tap("ClassPause")) << level;
        g.frames(1);
        EXPECT_TRUE(g.active("PausePopup")) << level;
        EXPECT_EQ(g.engine.time().time_scale, 0.0f) << level;
        // Back into the lesson, not with the in-play controls over its board.
        EXPECT_TRUE(g.tap("Resume")) << level;
        g.frames(1);
        EXPECT_EQ(g.engine.time().time_scale, 1.0f) << level;
        EXPECT_FALSE(g.active("convas")) << level;
    }
}

// The stick pushed all the while: she stands at the door through the lesson
// (the controller's own sweeps would otherwise walk her on), and is given
// back when it ends.
TEST(ClassDoor, TheHeroStandsThroughTheLessonAndIsGivenBackAfter) {
    Classroom g(3);
    g.enter_class();
    ASSERT_TRUE(g.hero_held());
    GameObject& hero = g.object("Player");
    const engine::Vec3 from = hero.transform().position();
    g.engine.input().set_move({0, 1});
    g.seconds(1.5);
    const engine::Vec3 d = hero.transform().position() - from;
    EXPECT_LT(std::sqrt(d.x * d.x + d.z * d.z), 0.05f);
    g.object("AlphabetGame").get_component<miniGame1>()->gameWin();
    g.frames(1);
    EXPECT_FALSE(g.hero_held());
}

// --- The alphabet lesson ------------------------------------------------------------------------

struct Alphabet : Classroom {
    Alphabet() : Classroom(3) { enter_class(); }
    checkAlphabets& zone() { return *object("CheckZone").get_component<checkAlphabets>(); }
    std::vector<GameObject*> letters() {
        std::vector<GameObject*> out;
        for (auto* h : object("Lane").get_components_in_children<alphabetsHandle>()) out.push_back(&h->game_object());
        return out;
    }
    // Runs until a letter sits in the zone; its tag.
    std::string next_in_zone() {
        for (int i = 0; i < 600 && !zone().letter_in_zone(); ++i) frames(1);
        GameObject* l = zone().letter_in_zone();
        return l ? l->tag() : "";
    }
    void press(const std::string& tag) {
        const std::string name = std::string("Letter") + static_cast<char>(tag[0] - 'a' + 'A') + "Button";
        EXPECT_TRUE(tap(name)) << name;
    }
    bool sounded() { return object("CheckZone").get_component<engine::AudioSource>()->is_playing(); }
};

TEST(AlphabetLesson, TheFirstLetterComesAfterItsWaitAndTheNextOnesKeepTheirDistance) {
    Alphabet g;
    g.seconds(1.28);
    EXPECT_TRUE(g.letters().empty());
    g.seconds(0.04);
    ASSERT_EQ(g.letters().size(), 1u);
    g.seconds(1.3);
    const auto two = g.letters();
    ASSERT_EQ(two.size(), 2u);
    const float gap = two[1]->transform().position().x - two[0]->transform().position().x;
    EXPECT_NEAR(gap, 2.21f, 1.7f / 60 + 1e-3f);   // one frame's slide either way
}

TEST(AlphabetLesson, OnlyTheRightButtonScoresAndEachLetterOnce) {
    Alphabet g;
    EXPECT_TRUE(g.tap("LetterAButton"));   // nothing in the zone yet
    EXPECT_EQ(g.score(), 0);
    const std::string tag = g.next_in_zone();
    ASSERT_FALSE(tag.empty());
    const std::string wrong = tag == "a" ? "b" : "a";
    g.press(wrong);
    EXPECT_EQ(g.score(), 0);
    EXPECT_FALSE(g.sounded());
    for (int i = 0; i < 5; ++i) {
        g.press(tag);
        g.frames(2);
    }
    EXPECT_EQ(g.score(), 4);
    EXPECT_TRUE(g.sounded());
    GameObject* caught = g.zone().letter_in_zone();
    ASSERT_NE(caught, nullptr);
    EXPECT_EQ(caught->get_component<engine::ui::Image>()->sprite_name(), std::string(1, static_cast<char>(tag[0] - 32)) + " Press");
    EXPECT_FLOAT_EQ(caught->transform().local_scale().x, 1.15f);
    g.frames(2);
    EXPECT_EQ(g.object("Score").get_component<engine::ui::Text>()->text, "4 %");
}

// A press that catches nothing (the frame empty, or another letter in it)
// blinks the frame red for a moment; a catch, and a second press on a letter
// already caught, leave it gold.
TEST(AlphabetLesson, APressThatCatchesNothingBlinksTheFrameRed) {
    Alphabet g;
    const engine::ui::Image& frame = *g.object("CheckZone").get_component<engine::ui::Image>();
    const engine::Vec4 gold = frame.color;
    auto red = [&] { return frame.color == checkAlphabets::kMissColour; };
    EXPECT_TRUE(g.tap("LetterAButton"));   // nothing in the frame yet
    EXPECT_TRUE(red());
    g.seconds(double{checkAlphabets::kMissBlink} + 0.05);
    EXPECT_EQ(frame.color, gold);
    const std::string tag = g.next_in_zone();
    ASSERT_FALSE(tag.empty());
    g.press(tag == "a" ? "b" : "a");
    EXPECT_TRUE(red()) << "another letter in the frame";
    g.seconds(double{checkAlphabets::kMissBlink} + 0.05);
    for (int k = 0; k < 2; ++k) {
        g.press(tag);
        g.frames(1);
        EXPECT_EQ(frame.color, gold) << "press " << k + 1 << " on the letter in the frame";
    }
}

TEST(AlphabetLesson, TheWinComesFourSecondsAfterEighty) {
    Alphabet g;
    g.gm().englishClassScore = 76;
    g.press(g.next_in_zone());
    ASSERT_EQ(g.score(), 80);
    g.frames(1);   // the score step sees 80
    g.seconds(3.95);
    EXPECT_EQ(g.reports("GamePlay", "LevelCompleted"), 0);
    EXPECT_TRUE(g.active("AlphabetGame"));
    g.seconds(0.1);
    EXPECT_EQ(g.reports("GamePlay", "LevelCompleted", "3"), 1);
    EXPECT_FALSE(g.active("AlphabetGame"));
    EXPECT_FALSE(g.hero_held());
}

// --- The picture puzzle -------------------------------------------------------------------------

struct Puzzle : Classroom {
    Puzzle() : Classroom(9) { enter_class(); }
    miniGame2MainScript& board() { return *object("PicturePuzzle").get_component<miniGame2MainScript>(); }
    void touch(const std::string& tile) {
        const std::string n = tile.substr(4, tile.size() - 5);
        if (auto* t = object(tile).get_component<miniGame2>()) t->checkPuzzle(std::stoi(n));
    }
    std::string face(const std::string& tile) {
        return object(tile).get_component<engine::ui::Image>()->sprite_name();
    }
    std::string clock() { return object("timer").get_component<engine::ui::Text>()->text; }
};

TEST(PicturePuzzle, TheClockReadsThreeMinutesAndStandsWhileThePicturesShow) {
    Puzzle g;
    EXPECT_EQ(g.clock(), "03:00");
    g.seconds(1.4);
    EXPECT_EQ(g.clock(), "03:00");
    EXPECT_EQ(g.face("Tile4b"), "P4");
    g.seconds(0.2);
    EXPECT_EQ(g.face("Tile4b"), "Unknown");
    g.seconds(0.5);   // 179.4 s left
    EXPECT_EQ(g.clock(), "02:59");
    EXPECT_EQ(clock_text(59.5f), "00:59");
}

TEST(PicturePuzzle, TouchesWhileShowingOrWhileAWrongPairWaitsAreIgnored) {
    Puzzle g;
    g.touch("Tile1a");
    EXPECT_EQ(g.gm().firstMatch, 0);
    g.seconds(1.6);
    g.touch("Tile1a");
    g.touch("Tile2a");   // wrong: both face up for 0.4 s
    EXPECT_EQ(g.face("Tile2a"), "P2");
    g.touch("Tile3a");
    EXPECT_EQ(g.face("Tile3a"), "Unknown");
    EXPECT_EQ(g.gm().firstMatch, 0);
    g.seconds(0.42);
    EXPECT_EQ(g.face("Tile1a"), "Unknown");
    EXPECT_EQ(g.face("Tile2a"), "Unknown");
    g.touch("Tile3a");
    EXPECT_EQ(g.face("Tile3a"), "P3");
}

TEST(PicturePuzzle, TheSameTileTwiceIsNoPairAndTheTrueTwinIs) {
    Puzzle g;
    g.seconds(1.6);
    g.touch("Tile7a");
    g.touch("Tile7a");
    EXPECT_EQ(g.gm().fingBoxCount, 0);
    EXPECT_EQ(g.gm().firstMatch, 7);   // still waiting for its twin
    g.touch("Tile7b");
    EXPECT_EQ(g.gm().fingBoxCount, 1);
    g.frames(1);
    EXPECT_EQ(g.object("Tile7a").get_component<miniGame2>(), nullptr);   // out of play, face up
    EXPECT_EQ(g.face("Tile7a"), "P7");
}

TEST(PicturePuzzle, TheTwelfthPairWins) {
    Puzzle g;
    g.seconds(1.6);
    for (int n = 1; n <= 12; ++n) {
        g.touch("Tile" + std::to_string(n) + "a");
        g.touch("Tile" + std::to_string(n) + "b");
    }
    g.frames(1);
    EXPECT_EQ(g.reports("GamePlay", "LevelCompleted", "9"), 1);
    EXPECT_EQ(g.reports("GamePlay", "LevelFailed"), 0);
    EXPECT_EQ(g.gm().fingBoxCount, 0);
    EXPECT_FALSE(g.hero_held());
}

TEST(PicturePuzzle, TheClockRunningOutInTheFrameOfTheTwelfthPairLoses) {
    Puzzle g;
    g.seconds(1.6);
    g.board().Count = 0.99f;
    g.gm().fingBoxCount = 12;
    g.frames(1);
    EXPECT_EQ(g.reports("GamePlay", "LevelFailed"), 1);
    EXPECT_EQ(g.reports("GamePlay", "LevelCompleted"), 0);
    EXPECT_TRUE(g.active("FailPopup"));
    EXPECT_FALSE(g.active("WinPopup"));
    EXPECT_FALSE(g.hero_held());
}

TEST(PicturePuzzle, TheFailureWaitsForAFrameThatBeginsUnderASecond) {
    Puzzle g;
    g.seconds(1.6);
    g.board().Count = 1.005f;
    g.frames(1);   // 1.005 - 1/60 shows 00:00, but the frame began with a second left
    EXPECT_EQ(g.clock(), "00:00");
    EXPECT_EQ(g.reports("GamePlay", "LevelFailed"), 0);
    g.frames(1);
    EXPECT_EQ(g.reports("GamePlay", "LevelFailed"), 1);
}

// --- The story book -----------------------------------------------------------------------------

struct BookCase {
    int level;
    const char* line;   // what the book types; none for levels without a line
};
void PrintTo(const BookCase& c, std::ostream* os) { *os << "level " << c.level << " \"" << c.line << "\""; }
std::string book_name(const ::testing::TestParamInfo<BookCase>& c) {
    return "level" + std::to_string(c.param.level) + (*c.param.line ? "" : "_blank");
}
class StoryBook : public ::testing::TestWithParam<BookCase> {};

TEST_P(StoryBook, TypesTheLevelsLineLetterByLetter) {
    const BookCase c = GetParam();
    engine::RecordingServices services;
    engine::Engine e{services.view()};
    services.settings.set_int("levelConditions", c.level);
    GameObject& canvas = e.create_object("Canvas");
    canvas.add_component<engine::ui::Canvas>();
    GameObject& label = e.create_object("story_text", &canvas.transform());
    label.add_component<engine::ui::UiRect>();
    engine::ui::Text& text = label.add_component<engine::ui::Text>();
    text.text = "old";
    BookReadingScript& book = canvas.add_component<BookReadingScript>();
    auto run = [&](double s) {
        for (int i = 0; i < static_cast<int>(s * 60 + 0.5); ++i) e.step(1.0 / 60);
    };
    const std::string line = c.line;
    run(0.68);
    EXPECT_EQ(text.text, "");
    if (!line.empty()) {
        run(0.05);
        EXPECT_EQ(text.text, line.substr(0, 1));
        book.btnBook();   // a touch mid-line starts again from nothing
        EXPECT_EQ(text.text, "");
        run(0.72 + 0.05 * static_cast<double>(line.size() - 2));
        EXPECT_EQ(text.text, line.substr(0, line.size() - 1));
        run(0.05);
        EXPECT_EQ(text.text, line);
    } else {
        run(5);
        EXPECT_EQ(text.text, "");
    }
    EXPECT_EQ(services.log.entries().size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Levels, StoryBook,
                         ::testing::Values(BookCase{1, "Stop a Street Robbery."},
                                           BookCase{2, "Save a Kid from Getting Hit By a Car."},
                                           BookCase{3, "Rescue People from a Building on Fire."}, BookCase{4, ""},
                                           BookCase{9, ""}),
                         book_name);

}  // namespace
