// The level selection screen and the main menu.
#include "flow/LevelsScript.h"
#include "flow/MainMenuScript.h"
#include "game_fixture.h"
#include "platform/tween/tween.h"

using namespace engine;

namespace {

std::vector<int> visible_ticks(test::Game& g) {
    std::vector<int> out;
    for (int n = 1; n <= 10; ++n)
        if (g.engine.find_including_inactive("Mission" + std::to_string(n))->find_child("Tick")->active_in_hierarchy())
            out.push_back(n);
    return out;
}

// Side missions sit on the other panel: open it before tapping them.
void select(test::Game& g, int mission) {
    const bool side = mission == 3 || mission == 8 || mission == 9;
    g.tap(side ? "SideMissionTab" : "MainMissionTab");
    EXPECT_TRUE(g.tap("Mission" + std::to_string(mission))) << mission;
}

}  // namespace

// A selection shows at most one tick: the selected mission's, if completed.
TEST(LevelSelect, TicksForTheSelectedMission) {
    struct Case {
        int unlocked, final_won;
        std::vector<int> ticked;
    } cases[] = {
        {1, 0, {}},
        {4, 0, {1, 2, 3}},
        {10, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("Level " + std::to_string(c.unlocked));
        test::Game g(1, c.unlocked);
        if (c.final_won) g.set("SetTick", 1);
        g.load("1_Levels");
        std::vector<int> ticked;
        for (int n = 1; n <= 10; ++n) {
            select(g, n);
            const auto shown = visible_ticks(g);
            EXPECT_LE(shown.size(), 1u);
            if (!shown.empty()) {
                EXPECT_EQ(shown[0], n);
                ticked.push_back(n);
            }
        }
        EXPECT_EQ(ticked, c.ticked);
    }
}

TEST(LevelSelect, StartShowsTheLastMissionAndTheFirstTick) {
    test::Game g(5, 6);
    g.load("1_Levels");
    auto glow = [&](int n) {
        return g.object("Mission" + std::to_string(n)).find_child("Highlight")->get_component<ui::Image>()->enabled();
    };
    EXPECT_TRUE(glow(5));
    EXPECT_FALSE(glow(1));
    EXPECT_EQ(g.object("Story").get_component<ui::Image>()->sprite_name(), "S5");
    EXPECT_EQ(visible_ticks(g), std::vector<int>{1});
    select(g, 2);
    EXPECT_EQ(visible_ticks(g), std::vector<int>{2});
    EXPECT_TRUE(glow(2));
    EXPECT_FALSE(glow(5));
    // Locks mark what Play would refuse.
    EXPECT_FALSE(g.object("Mission6").find_child("Lock")->active_self());
    EXPECT_TRUE(g.object("Mission7").find_child("Lock")->active_self());
}

TEST(LevelSelect, TabsSwapSpritesAndDrawingOrder) {
    test::Game g;
    g.load("1_Levels");
    auto sprite = [&](const char* tab) { return g.object(tab).get_component<ui::Image>()->sprite_name(); };
    auto order = [&](const char* tab) { return g.object(tab).get_component<ui::UiRect>()->order; };
    EXPECT_TRUE(g.tap("SideMissionTab"));
    EXPECT_EQ(sprite("MainMissionTab"), "MainMission");
    EXPECT_EQ(sprite("SideMissionTab"), "SideMissionPress");
    EXPECT_EQ(order("SideMissionTab"), 3);
    EXPECT_EQ(order("MainMissionTab"), 2);
    EXPECT_TRUE(g.active("SideMissionsPanel"));
    EXPECT_FALSE(g.active("MainMissionsPanel"));
    EXPECT_TRUE(g.tap("MainMissionTab"));
    EXPECT_EQ(sprite("MainMissionTab"), "MainMissionPress");
    EXPECT_EQ(sprite("SideMissionTab"), "SideMission");
    EXPECT_EQ(order("MainMissionTab"), 3);
}

TEST(LevelSelect, PlayStoresTheMissionLoadsWithABarAndOnlyOnce) {
    test::Game g(1, 4);
    g.load("1_Levels");
    select(g, 5);
    EXPECT_TRUE(g.tap("Play"));   // locked: refused without a word
    EXPECT_FALSE(g.active("LoadingAd"));
    EXPECT_EQ(g.get("levelConditions"), 1);

    select(g, 4);
    EXPECT_TRUE(g.tap("Play"));
    EXPECT_EQ(g.get("levelConditions"), 4);
    EXPECT_TRUE(g.active("LoadingAd"));
    EXPECT_FALSE(g.active("MainMissionsPanel"));
    EXPECT_FALSE(g.tap("Play"));   // disabled now
    EXPECT_FALSE(g.tap("Back"));
    g.seconds(2.05);
    EXPECT_EQ(g.ads(AdRequest::ShowInterstitial), 1);
    g.seconds(2);
    EXPECT_EQ(g.reports("LevelsSelection", "LevelsSelected", "None"), 1);
    // The bar never shows less than a tenth while the scene loads.
    const float clip = g.object("FillingAd").get_component<ui::Image>()->clip().w;
    EXPECT_GE(clip, 0.1f);
    g.seconds(0.5);
    EXPECT_EQ(g.engine.active_scene().name(), "2_GamePlay");
}

TEST(MainMenu, ConsentIsAskedOnceAndDeclineKeepsAdvertsOff) {
    test::Game g;
    g.services.settings = {};
    g.load("0_MainMenu");
    EXPECT_TRUE(g.active("Policy"));
    EXPECT_EQ(g.get("ConsentSet"), 1);   // written before any answer
    EXPECT_FALSE(g.tap("Play"));         // the panel covers the menu
    MainMenuScript& menu = *g.object("MenuManager").get_component<MainMenuScript>();
    menu.btnPlay();                      // and the menu refuses while it is open
    menu.btnRate();
    EXPECT_EQ(g.engine.active_scene().name(), "0_MainMenu");
    EXPECT_EQ(g.reports("MainMenu", "Rateus"), 0);
    EXPECT_TRUE(g.tap("Decline"));
    EXPECT_FALSE(g.active("Policy"));
    EXPECT_EQ(g.ads(AdRequest::Initialize), 0);

    g.load("0_MainMenu");   // the next visit: no panel, adverts start at once
    EXPECT_FALSE(g.active("Policy"));
    EXPECT_EQ(g.ads(AdRequest::Initialize), 1);
}

TEST(MainMenu, AcceptAndThePolicyLink) {
    test::Game g;
    g.services.settings = {};
    g.load("0_MainMenu");
    EXPECT_TRUE(g.tap("PrivacyLink"));
    ASSERT_EQ(g.services.device.opened_urls.size(), 1u);
    EXPECT_EQ(g.services.device.opened_urls[0], "https://studio.example/privacy-policy.html");
    EXPECT_TRUE(g.tap("Accept"));
    EXPECT_EQ(g.ads(AdRequest::Initialize), 1);
    EXPECT_TRUE(g.tap("PrivacyPolicy"));   // opens the panel again
    EXPECT_TRUE(g.active("Policy"));
}

// Holding the back key opens the dialog once; No spins it away and the menu
// works again at once.
TEST(MainMenu, ExitDialogSpringsOpenAndSpinsAway) {
    test::Game g;
    g.load("0_MainMenu");
    GameObject& dialog = g.object("Dialog");
    g.engine.input().press_key("Escape");
    g.seconds(0.5);
    EXPECT_EQ(g.engine.system<Tweens>().count(), 1u);   // one spring, not one per frame
    g.engine.input().release_key("Escape");
    g.seconds(1.6);
    EXPECT_NEAR(dialog.transform().local_scale().x, 1.01f, 0.02f);
    EXPECT_FALSE(g.tap("Play"));   // the dialog is open: the menu refuses
    EXPECT_TRUE(g.tap("No"));
    g.seconds(0.35);
    const float turned = dialog.transform().local_euler_angles().z;
    EXPECT_GT(turned, 1.0f);   // spinning
    g.seconds(0.4);
    EXPECT_NEAR(dialog.transform().local_scale().x, 0.0f, 1e-4f);
    EXPECT_TRUE(g.tap("Rate"));
    EXPECT_EQ(g.reports("MainMenu", "Rateus"), 1);
    EXPECT_TRUE(g.tap("Exit"));
    g.seconds(2);
    EXPECT_TRUE(g.tap("Yes"));
    EXPECT_EQ(g.services.device.quits, 1);
}
