// The boards at the top of the screen in the race (level 6), the slingshot
// street (level 7), the bat fight (level 8) and the last escort (level 10): what they say, where
// they sit, and that they go when the play ends.
#include <cstdlib>
#include <functional>

#include "flow/GamePlayScript.h"
#include "game_fixture.h"
#include "platform/core/text.h"

using namespace engine;

namespace {

std::string text_of(test::Game& g, const char* label) { return g.object(label).get_component<ui::Text>()->text; }

bool overlap(const ui::Rect& a, const ui::Rect& b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

// Names of what else the play shows (health bars, pause, controls, other
// labels) under the element's rectangle; full-screen covers (the fade) aside.
std::string covered_by_the_interface(test::Game& g, const char* name) {
    auto& ui_system = g.engine.system<ui::UiSystem>();
    GameObject& element = g.object(name);
    const auto board = ui_system.screen_rect(element);
    if (!board) return "(not on screen)";
    const Transform* own = &element.transform();
    while (own->parent() && !own->game_object().get_component<ui::Canvas>()) own = own->parent();
    const Vec2 screen = ui_system.screen();
    std::string under;
    for (const ui::DrawItem& item : ui_system.draw_list()) {
        if (!item.source || item.world || &item.source->transform() == own || item.source->transform().is_child_of(*own)) continue;
        if (item.rect.w >= screen.x && item.rect.h >= screen.y) continue;
        if (overlap(*board, item.rect)) under += item.source->name() + " ";
    }
    return under;
}

}  // namespace

// On screen through the play, clear of the health bars, the pause button and
// the controls; gone with the end of the play, whichever way it ends (the win
// and the failure reset the counts, which would read "0/10" behind the popup).
TEST(LevelBoards, ShowThroughThePlayAndGoWithItsEnd) {
    struct Case {
        const char* what;
        int level;
        const char* board;
        const char* card;
        std::function<void(test::Game&)> end;
        const char* popup;
    } cases[] = {
        {"the last ring", 6, "Level6Board", "RaceCard",
         [](test::Game& g) { g.gm().win = g.gm().hitAllCheckPoints = true; }, "Story7"},
        {"Marlowe first to the end", 6, "Level6Board", "RaceCard", [](test::Game&) { GamePlayScript::Static->LevelFail(); },
         "FailPopup"},
        {"the tenth bully hit", 7, "Level7Counters", "CounterCard", [](test::Game& g) { g.gm().count_enemy = 10; },
         "WinPopup"},
        {"the fourth passer-by hit", 7, "Level7Counters", "CounterCard",
         [](test::Game& g) { g.gm().innocentPeople = 4; }, "FailPopup"},
        {"the twelfth bully down", 8, "Level8Board", "BoardCard", [](test::Game& g) { g.gm().count_enemy = 12; },
         "WinPopup"},
        {"her health out", 8, "Level8Board", "BoardCard", [](test::Game&) { GamePlayScript::Static->LevelFail(); },
         "FailPopup"},
        {"Tom's health out", 10, "Level10Board", "EscortCard", [](test::Game&) { GamePlayScript::Static->LevelFail(); },
         "FailPopup"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::Game g(c.level, c.level);
        g.load("2_GamePlay");
        g.past_the_opening_story();
        g.seconds(1);
        ASSERT_TRUE(g.active(c.board));
        EXPECT_EQ(covered_by_the_interface(g, c.card), "");
        c.end(g);
        g.frames(2);
        EXPECT_TRUE(g.active(c.popup));
        EXPECT_FALSE(g.active(c.board));
    }
}

// The bat fight's board counts the bullies down and says which wave is on, or
// how soon it comes: the first ten seconds in, each next one ten seconds after
// the last of a wave is down.
TEST(LevelBoards, TheBatFightSaysWhatIsComing) {
    test::Game g(8, 8);
    g.load("2_GamePlay");
    EXPECT_EQ(text_of(g, "BullyCount"), "Bullies down: 0/12");
    EXPECT_EQ(text_of(g, "WaveLine"), "Wave 1 of 3 comes in 10 s");
    g.seconds(9.5);
    EXPECT_EQ(text_of(g, "WaveLine"), "Wave 1 of 3 comes in 1 s");
    g.seconds(1);
    EXPECT_EQ(text_of(g, "WaveLine"), "Wave 1 of 3: swing the bat!");

    // The first wave's three down (taken off the ground), counted as the fight counts them.
    g.seconds(6);
    int made = 0;
    for (int k = 1; k <= 3; ++k)
        if (GameObject* b = g.engine.find(cat("WaveBully", k))) g.engine.destroy(*b), ++made;
    ASSERT_EQ(made, 3);
    g.gm().count_enemy = 3;
    g.seconds(1.5);
    EXPECT_EQ(text_of(g, "BullyCount"), "Bullies down: 3/12");
    EXPECT_EQ(text_of(g, "WaveLine").rfind("Wave 2 of 3 comes in ", 0), 0u) << text_of(g, "WaveLine");
}

// Tom stands at each stop until enough bullies are down (the second kill, the
// third, the fourth): the line says how many more, then that the last one
// waits at his door.
TEST(LevelBoards, TheEscortSaysHowManyMoreBeforeTomWalksOn) {
    test::Game g(10, 10);
    g.load("2_GamePlay");
    ASSERT_TRUE(g.past_the_opening_story());
    const struct {
        int kills;
        const char* line;
    } steps[] = {
        {0, "Knock down 2 more bullies and Tom walks on"},
        {1, "Knock down 1 more bully and Tom walks on"},
        {2, "Knock down 1 more bully and Tom walks on"},
        {3, "Knock down 1 more bully and Tom walks on"},
        {4, "Last stretch: one more bully waits at his door!"},
    };
    for (const auto& s : steps) {
        g.gm().count_enemy = s.kills;
        g.frames(2);
        EXPECT_EQ(text_of(g, "EscortLine"), s.line) << s.kills << " down";
    }
}

// The race's board counts the rings run and how far Marlowe still has to go,
// which shrinks as she jogs: the race's clock.
TEST(LevelBoards, TheRaceSaysTheRingsRunAndMarlowesWayLeft) {
    test::Game g(6, 6);
    g.load("2_GamePlay");
    ASSERT_TRUE(g.past_the_opening_story());
    g.frames(2);
    EXPECT_EQ(text_of(g, "RingCount"), "Rings: 0/8");
    const auto metres = [&] {
        const std::string line = text_of(g, "MarloweLine");
        EXPECT_EQ(line.rfind("Marlowe has ", 0), 0u) << line;
        return std::atoi(line.c_str() + 12);
    };
    const int at_start = metres();
    EXPECT_GT(at_start, 50);
    g.seconds(2);
    EXPECT_NEAR(at_start - metres(), 5, 1) << "she jogs 2.7 m a second";
    g.gm().checkpointsCollected = 3;
    g.frames(1);
    EXPECT_EQ(text_of(g, "RingCount"), "Rings: 3/8");
}
