// The real main menu drawn offscreen, at the phone-like sizes the game must
// stay readable at, and checked for what a player must see.
#include <gtest/gtest.h>

#include "app/window/capture.h"
#include "picture.h"
#include "platform/core/engine.h"
#include "platform/render/image_file.h"
#include "platform/services/services.h"
#include "platform/ui/ui.h"
#include "scenes/register.h"

using namespace engine;

namespace {

using test::Picture;

}  // namespace

TEST(MainMenuPicture, PlayButtonAndItsLabelAreDrawnAtEverySize) {
    // Services, engine and capture are built anew for each size, so nothing laid out for the first
    // window carries over to the second.
    for (const glm::ivec2 size : {glm::ivec2(1280, 720), glm::ivec2(854, 480)}) {
        SCOPED_TRACE(size.x);
        RecordingServices services;
        services.settings.set_int("ConsentSet", 1);   // a later start: no consent panel over the menu
        Engine engine(services.view());
        scenes::register_all(engine);
        std::string why;
        auto capture = app::Capture::open(engine, why, size.x, size.y);
        if (!capture) GTEST_SKIP() << "no offscreen GL context: " << why;
        engine.load_scene(0);
        // Ten frames let the menu start and lay itself out before it is drawn.
        for (int i = 0; i < 10; ++i) engine.step(1.0 / 60);

        Picture p;
        p.rgba = capture->draw(p.w, p.h);
        ASSERT_EQ(p.w, size.x);
        // Kept for a look: <temp>/main_menu_<width>.png
        engine::write_png(::testing::TempDir() + "main_menu_" + std::to_string(size.x) + ".png", p.w, p.h, p.rgba);
        GameObject* play = engine.find("Play");
        ASSERT_TRUE(play);
        const auto rect = engine.system<ui::UiSystem>().screen_rect(*play);
        ASSERT_TRUE(rect);
        // The button is 116 pixels high at a window height of 720. At 480 that makes 116 * 480 /
        // 720, about 77.3, with one pixel allowed for rounding.
        EXPECT_NEAR(rect->h, 116.0f * static_cast<float>(size.y) / 720.0f, 1.0f) << "the menu scales with the window's height";
        // The expected colours are read from the components, so recolouring the button does not
        // break the test, while failing to draw it does.
        const Vec4 plate = play->get_component<ui::Image>()->color;
        const auto* label = play->get_component_in_children<ui::Text>();
        ASSERT_TRUE(label);
        EXPECT_GT(p.share_near(*rect, Vec3(plate), 0.08f), 0.4f) << "the Play button's plate";
        // Thin strokes cover little of the button, so 1.2 percent of its area is enough, against
        // 40 percent for the plate.
        EXPECT_GT(p.share_near(*rect, Vec3(label->color), 0.15f), 0.012f) << "its label's glyphs";

        std::vector<std::uint32_t> colours;
        // Takes every 61st pixel, about 15,100 of them at 1280 by 720, and packs each into one
        // number so that colours can be sorted.
        for (std::size_t i = 0; i < p.rgba.size(); i += 4 * 61)
            colours.push_back((std::uint32_t{p.rgba[i]} << 16) | (std::uint32_t{p.rgba[i + 1]} << 8) | p.rgba[i + 2]);
        std::sort(colours.begin(), colours.end());
        // unique() only drops neighbours that are equal, hence the sort before it. The distance to
        // its result is the number of different colours.
        EXPECT_GT(std::unique(colours.begin(), colours.end()) - colours.begin(), 50) << "a picture, not a blank";
        // A picture can look right while something was reported broken, so errors in the log fail
        // the test too.
        for (const auto& e : services.log.entries()) EXPECT_NE(e.level, LogLevel::Error) << e.text;
    }
}
