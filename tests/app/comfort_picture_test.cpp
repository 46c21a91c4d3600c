// The settings screen, the focus ring and the flash of a hit, drawn offscreen
// and checked where a player would look.
#include <gtest/gtest.h>

#include "app/window/capture.h"
#include "flow/GameManager.h"
#include "flow/MainMenuScript.h"
#include "picture.h"
#include "platform/core/engine.h"
#include "platform/input/input.h"
#include "platform/kit/character.h"
#include "platform/render/image_file.h"
#include "platform/services/services.h"
#include "platform/ui/ui.h"
#include "scenes/register.h"

using namespace engine;

namespace {

// Declaration order matters here: the engine is built on a view of the services and the capture
// draws that engine, so each member is declared after the one it leans on. A test builds one
// Screen, checks capture, loads a scene, then steps frames before it shoots.
struct Screen {
    RecordingServices services;
    std::unique_ptr<Engine> engine;
    std::unique_ptr<app::Capture> capture;
    std::string why;

    // The settings are written before the engine exists, so the first scene already finds consent
    // given and the level chosen. The static state of GameManager and MainMenuScript outlives a
    // test, so it is cleared here as well. When open() yields nothing, capture is null and why
    // holds the reason.
    explicit Screen(int level) {
        GameManager::forget_for_new_run();
        MainMenuScript::memory_notice_said = false;
        services.settings.set_int("ConsentSet", 1);
        services.settings.set_int("Level", level);
        services.settings.set_int("levelConditions", level);
        engine = std::make_unique<Engine>(services.view());
        scenes::register_all(*engine);
        capture = app::Capture::open(*engine, why, 1280, 720);
    }
    // The capture goes first because it draws from the engine. The static state is dropped last,
    // once no component is left running, so the next test in this program starts fresh.
    ~Screen() {
        capture.reset();
        engine.reset();
        GameManager::forget_for_new_run();
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine->step(1.0 / 60);
    }
    // The key is down for one frame and up for one frame. The second frame lets a following call
    // with the same key, as with DownArrow twice, count as a new press.
    void key(const char* name) {
        engine->input().press_key(name);
        frames(1);
        engine->input().release_key(name);
        frames(1);
    }
    // The drawing fills in the picture's width and height along with its pixels, so at() and
    // share_near() work in the pixels of this very frame.
    test::Picture shoot(const std::string& file) {
        test::Picture p;
        p.rgba = capture->draw(p.w, p.h);
        // Kept for a look: <temp>/<file>
        engine::write_png(::testing::TempDir() + file, p.w, p.h, p.rgba);
        return p;
    }
    // For names the test knows to be in the loaded scene: the object and its rectangle are both
    // dereferenced without a check.
    ui::Rect rect(const char* name) { return *engine->system<ui::UiSystem>().screen_rect(*engine->find(name)); }
};

const Vec3 kRing{1.0f, 0.84f, 0.1f};

}  // namespace

TEST(ComfortPicture, TheSettingsScreenAndAFocusedButton) {
    Screen s(1);
    // A machine that cannot draw offscreen skips the test with the reason instead of failing it.
    if (!s.capture) GTEST_SKIP() << "no offscreen GL context: " << s.why;
    s.engine->load_scene(0);
    s.frames(10);
    ASSERT_TRUE(s.engine->system<ui::UiSystem>().tap(*s.engine->find("Settings")));
    s.frames(30);
    // Down to the second row, then right onto its step up.
    s.key("DownArrow");
    s.key("DownArrow");
    s.key("RightArrow");
    // If the focus order changes, the test stops here, before it measures a ring around the wrong
    // button.
    ASSERT_EQ(s.engine->system<ui::UiSystem>().focused()->name(), "SettingEffectsVolumeMore");
    const test::Picture p = s.shoot("settings_screen.png");
    const ui::Rect card = s.rect("SettingsCard");
    EXPECT_GT(p.share_near(card, Vec3(1.0f, 0.97f, 0.9f), 0.08f), 0.5f) << "the card";
    const ui::Rect more = s.rect("SettingEffectsVolumeMore");
    // The ring sits just outside the focused button, on every side.
    const int y = static_cast<int>(more.y + more.h / 2);
    // Samples a narrow strip from 8 to 5 pixels left of the button and 8 pixels tall around its
    // middle. The next check mirrors it on the right, and 70 percent of each must have the ring's
    // colour.
    EXPECT_GT(p.share_near(static_cast<int>(more.x) - 8, y - 4, static_cast<int>(more.x) - 5, y + 4, kRing, 0.12f), 0.7f);
    EXPECT_GT(p.share_near(static_cast<int>(more.x + more.w) + 5, y - 4, static_cast<int>(more.x + more.w) + 8, y + 4, kRing, 0.12f), 0.7f);
    const ui::Rect less = s.rect("SettingEffectsVolumeLess");
    // The strip reuses y from the other button, so it relies on both standing in the same row.
    EXPECT_LT(p.share_near(static_cast<int>(less.x) - 8, y - 4, static_cast<int>(less.x) - 3, y + 4, kRing, 0.12f), 0.1f)
        << "only the focused button has a ring";
    // The rows stand far enough apart that the ring stays off the buttons above and below.
    const ui::Rect above = s.rect("SettingMusicVolumeMore"), below = s.rect("SettingLookSensitivityMore");
    const int x0 = static_cast<int>(more.x), x1 = static_cast<int>(more.x + more.w);
    // Looks at the last 4 pixel rows of the button above, and then at the first 4 of the one
    // below, across the focused button's width. Up to 2 percent may match by chance.
    EXPECT_LT(p.share_near(x0, static_cast<int>(above.y + above.h) - 4, x1, static_cast<int>(above.y + above.h), kRing, 0.12f), 0.02f);
    EXPECT_LT(p.share_near(x0, static_cast<int>(below.y), x1, static_cast<int>(below.y) + 4, kRing, 0.12f), 0.02f);

    s.key("Tab");   // on the main menu itself once the panel is done
    s.engine->system<ui::UiSystem>().tap(*s.engine->find("SettingsDone"));
    s.frames(5);
    s.key("Tab");
    s.key("Tab");
    s.key("Tab");
    // The Tab count depends on the order of the menu's buttons, so a button added before Play
    // shows up here.
    ASSERT_EQ(s.engine->system<ui::UiSystem>().focused()->name(), "Play");
    s.shoot("focused_play.png");
}

TEST(ComfortPicture, AHitReddensTheScreenEdge) {
    Screen s(3);
    if (!s.capture) GTEST_SKIP() << "no offscreen GL context: " << s.why;
    s.engine->load_scene(2);
    s.frames(40);
    // The picture from before the hit is the baseline, so red that belongs to the scene cancels
    // out of both comparisons.
    const test::Picture before = s.shoot("before_hit.png");
    // Lowering the health directly sets off the flash without an enemy or an attack. The three
    // frames after it are short enough to catch the flash while it shows.
    s.engine->find("Player")->get_component<Character>()->currentHealth -= 10;
    s.frames(3);
    const test::Picture after = s.shoot("hit_flash.png");
    // Averages red minus the mean of green and blue: any grey gives 0 and pure red gives 1. It
    // samples every third pixel both ways, so the 30 by 320 strip at the left edge gives 10 times
    // 107, or 1070 samples. The area must not be empty, since the sum is divided by the count.
    auto redness = [](const test::Picture& p, int x0, int y0, int x1, int y1) {
        float sum = 0;
        int n = 0;
        for (int y = y0; y < y1; y += 3)
            for (int x = x0; x < x1; x += 3, ++n) {
                const Vec3 c = p.at(x, y);
                sum += c.x - (c.y + c.z) * 0.5f;
            }
        return sum / static_cast<float>(n);
    };
    // The left edge turns red; the middle of the screen keeps its colours.
    EXPECT_GT(redness(after, 0, 200, 30, 520) - redness(before, 0, 200, 30, 520), 0.25f);
    // The absolute value catches a shift either way, towards red or away from it.
    EXPECT_LT(std::abs(redness(after, 560, 300, 720, 420) - redness(before, 560, 300, 720, 420)), 0.08f);
}
