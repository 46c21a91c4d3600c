// The more-games panel drawn offscreen with a downloaded icon in its first
// slot: the picture a player sees, not just the state behind it.
#include <gtest/gtest.h>

#include "app/window/capture.h"
#include "picture.h"
#include "platform/render/image_file.h"
#include "promo_fixture.h"

using namespace engine;

TEST(PromoPanelPicture, TheDownloadedIconIsDrawnInItsSlot) {
    test::PromoRun r;
    r.server.set("/apps", {200, test::list({test::entry(1, "com.other.one", true, r.server.url("/a.png")),
                                            test::entry(2, "com.other.two", true, r.server.url("/b.png"))})});
    r.server.set("/a.png", {200, test::png(128, 128, 0xe020c0ff)});
    r.server.set("/b.png", {200, test::png(128, 128, 0xe020c0ff), 0, true});   // still on its way
    std::string why;
    auto capture = app::Capture::open(r.engine, why, 1280, 720);
    if (!capture) GTEST_SKIP() << "no offscreen GL context: " << why;
    r.load("0_MainMenu");
    ASSERT_TRUE(r.pump_until([&] { return r.fetched() && r.promo().fetchedAds[0].ready; }));
    ASSERT_TRUE(r.tap("MoreGames"));
    ASSERT_TRUE(r.run_until([&] { return r.showing(1); }));

    test::Picture p;
    p.rgba = capture->draw(p.w, p.h);
    // Kept for a look: <temp>/more_games.png
    write_png(::testing::TempDir() + "more_games.png", p.w, p.h, p.rgba);
    const auto icon = r.engine.system<ui::UiSystem>().screen_rect(r.object("PromoIcon1"));
    const auto empty_tile = r.engine.system<ui::UiSystem>().screen_rect(r.object("PromoTile2"));
    ASSERT_TRUE(icon && empty_tile);
    const Vec3 magenta{0xe0 / 255.0f, 0x20 / 255.0f, 0xc0 / 255.0f};
    EXPECT_GT(p.share_near(*icon, magenta), 0.9f) << "the icon fills its slot";
    EXPECT_LT(p.share_near(*empty_tile, magenta), 0.01f) << "a slot whose picture is on its way stays empty";
}
