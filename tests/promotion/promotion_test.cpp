// The more-games panel on the real scenes, against a real HTTP server on this
// machine: the list, its retries, the pictures, the slots and the taps. Game
// time moves only when a test steps frames; real HTTP is pumped with frames
// of no game time until it answers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/physics/physics2d.h"
#include "promo_fixture.h"

using namespace engine;
using namespace test;

namespace {

std::vector<std::string> bundles(const std::vector<PromoIcon>& icons) {
    std::vector<std::string> out;
    for (const PromoIcon& i : icons) out.push_back(i.bundle_id);
    return out;
}

}  // namespace

// Inactive entries and the game's own entry are dropped; the others keep the
// server's order, each slot showing its own picture.
TEST(PromoPanel, ShowsTheKeptIconsInServerOrder) {
    PromoRun r;
    const std::string own = r.services.device.package_id();
    r.server.set("/apps", {200, list({entry(1, "com.other.first", true, r.server.url("/a.png")),
                                      entry(2, "com.other.sleeping", false, r.server.url("/b.png")),
                                      entry(3, own, true, r.server.url("/c.png")),
                                      entry(4, "com.other.second", true, r.server.url("/d.png"))})});
    r.server.set("/a.png", {200, png(64, 64, 0xff0000ff)});
    r.server.set("/b.png", {200, png(8, 8, 0x00ff00ff)});
    r.server.set("/c.png", {200, png(8, 8, 0x00ff00ff)});
    r.server.set("/d.png", {200, png(32, 48, 0x0000ffff)});
    r.load("0_MainMenu");
    ASSERT_TRUE(r.pump_until([&] { return r.fetched() && r.all_ready(); }));
    EXPECT_EQ(bundles(r.promo().fetchedAds), (std::vector<std::string>{"com.other.first", "com.other.second"}));
    EXPECT_EQ(r.server.hits("/b.png") + r.server.hits("/c.png"), 0);
    EXPECT_TRUE(r.tile_on(1));
    EXPECT_TRUE(r.tile_on(2));
    EXPECT_FALSE(r.tile_on(3));
    EXPECT_FALSE(r.tile_on(4));

    ASSERT_TRUE(r.tap("MoreGames"));
    EXPECT_TRUE(r.object("AdsPanel").active_self());
    EXPECT_FALSE(r.object("MoreGames").active_self());
    EXPECT_EQ(r.ads(AdRequest::HideBanner), 1);
    ASSERT_TRUE(r.run_until([&] { return r.showing(1) && r.showing(2); }));
    struct Want {
        int slot, w, h;
        std::uint8_t red, blue;
    } wants[] = {{1, 64, 64, 255, 0}, {2, 32, 48, 0, 255}};
    for (const Want& w : wants) {
        const auto& sprite = r.object("PromoIcon" + std::to_string(w.slot)).get_component<ui::Image>()->sprite();
        ASSERT_TRUE(sprite && sprite->texture);
        EXPECT_EQ(sprite->texture->width, w.w);
        EXPECT_EQ(sprite->texture->height, w.h);
        EXPECT_EQ(sprite->texture->rgba[0], w.red);
        EXPECT_EQ(sprite->texture->rgba[2], w.blue);
        EXPECT_EQ(sprite->pixels_per_unit, 100);
        EXPECT_EQ(sprite->pivot, Vec2(0.5f, 0.5f));
    }

    ASSERT_TRUE(r.tap("CloseMoreGames"));
    EXPECT_FALSE(r.object("AdsPanel").active_self());
    EXPECT_TRUE(r.object("MoreGames").active_self());
    EXPECT_EQ(r.ads(AdRequest::ShowBanner), 1);

    // The component's own picture and collider take an icon's size; an index
    // past the list changes nothing.
    auto& own_picture = r.promo().game_object().add_component<ui::Image>();
    r.promo().ShowAdIcon(1);
    ASSERT_TRUE(own_picture.sprite());
    EXPECT_EQ(own_picture.sprite()->texture->width, 32);
    const auto* collider = r.promo().get_component<BoxCollider2D>();
    ASSERT_NE(collider, nullptr);
    EXPECT_FLOAT_EQ(collider->size.x, 0.32f);
    EXPECT_FLOAT_EQ(collider->size.y, 0.48f);
    r.promo().ShowAdIcon(2);
    r.promo().ShowAdIcon(-1);
    EXPECT_EQ(own_picture.sprite()->texture->width, 32);
}

TEST(PromoPanel, OfflineWaitsGrowToTenSecondsThenHold) {
    PromoRun r;
    r.server.set("/apps", {200, "[]"});
    r.services.device.reachable = false;
    r.load("0_MainMenu");
    std::vector<double> grew_at;
    int last = r.promo().waitTime;
    const double start = r.engine.time().time;
    for (int i = 0; i < 90 * 64; ++i) {
        r.engine.step(1.0 / 64);
        if (r.promo().waitTime != last) {
            last = r.promo().waitTime;
            grew_at.push_back(r.engine.time().time - start);
        }
    }
    // Each wait lasts the waitTime it began with: 1 s, then 2 s, ... up to 10 s.
    ASSERT_EQ(grew_at.size(), 9u);
    double expected = 0;
    for (std::size_t k = 0; k < grew_at.size(); ++k) {
        expected += static_cast<double>(k + 1);
        EXPECT_NEAR(grew_at[k], expected, 2.0 / 64) << "wait " << k + 1;
    }
    EXPECT_EQ(r.promo().waitTime, 10);
    EXPECT_EQ(r.http.in_flight(), 0u);
    EXPECT_EQ(r.said(kNoList), 0u);

    // Back online: the next attempt, at most 10 s on, asks the server.
    r.services.device.reachable = true;
    r.advance(10.1);
    ASSERT_TRUE(r.pump_until([&] { return r.fetched(); }));
    EXPECT_EQ(r.server.hits("/apps"), 1);
    EXPECT_EQ(r.promo().waitTime, 10);
}

// A server that fails is asked again after 1, 2, 3 ... s, never in a loop.
TEST(PromoPanel, AFailedListIsAskedAgainAfterAGrowingWait) {
    PromoRun r;
    r.server.set("/apps", {500, "down for maintenance"});
    r.load("0_MainMenu");
    // A request is made synchronously by the routine: once made, it is either
    // in flight or answered (and logged), so these checks need no timing.
    auto attempts_made = [&] { return r.said(kNoList) + r.http.in_flight(); };
    for (int attempt = 1; attempt <= 3; ++attempt) {
        SCOPED_TRACE(attempt);
        ASSERT_TRUE(r.pump_until([&] { return r.said(kNoList) == static_cast<std::size_t>(attempt); }));
        EXPECT_EQ(r.server.hits("/apps"), attempt);
        r.pump_frames(40);   // real time passes, game time does not: no new attempt
        EXPECT_EQ(attempts_made(), static_cast<std::size_t>(attempt));
        r.advance(attempt - 0.1);
        EXPECT_EQ(attempts_made(), static_cast<std::size_t>(attempt));
        // Game time stops as soon as the next request is made: were it to run
        // on, the local server could answer within the same stretch and the
        // next wait would begin early by however many frames that took.
        int frames = 0;
        while (attempts_made() == static_cast<std::size_t>(attempt) && frames < 13) {
            r.advance(1.0 / 64);
            ++frames;
        }
        EXPECT_EQ(attempts_made(), static_cast<std::size_t>(attempt + 1));
    }
    ASSERT_TRUE(r.pump_until([&] { return r.said(kNoList) == 4; }));
    // Each failure: the two lines, the second the request's error.
    std::vector<std::string> want;
    for (int i = 0; i < 4; ++i) {
        want.push_back(kNoList);
        want.push_back("HTTP 500");
    }
    EXPECT_EQ(r.messages(), want);
    EXPECT_FALSE(r.promo().adsFetched);

    r.server.set("/apps", {200, list({entry(1, "com.other.one", true, r.server.url("/a.png"))})});
    r.server.set("/a.png", {200, png(4, 4, 0xffffffff)});
    r.advance(4.1);
    ASSERT_TRUE(r.pump_until([&] { return r.fetched(); }));
    EXPECT_EQ(r.server.hits("/apps"), 5);
    EXPECT_EQ(r.promo().fetchedAds.size(), 1u);
}

TEST(PromoPanel, AnEmptyListHidesThePanelAndKeepsTheButton) {
    PromoRun r;
    r.server.set("/apps", {200, "[]"});
    r.load("0_MainMenu");
    r.promo().ShowAdsPanel();
    EXPECT_TRUE(r.object("AdsPanel").active_self());
    ASSERT_TRUE(r.pump_until([&] { return r.fetched(); }));
    EXPECT_FALSE(r.object("AdsPanel").active_self());
    EXPECT_TRUE(r.tap("MoreGames"));
    EXPECT_FALSE(r.object("AdsPanel").active_self());
    EXPECT_TRUE(r.object("MoreGames").active_self());
    // The banner stays hidden until the panel is cancelled.
    EXPECT_EQ(r.ads(AdRequest::HideBanner), 1);
    EXPECT_EQ(r.ads(AdRequest::ShowBanner), 0);
}

// A list that is not a list: one log line, no icons, no crash.
TEST(PromoPanel, AnUnreadableListGivesNoIcons) {
    PromoRun r;
    r.server.set("/apps", {200, R"([{"id":1,"bundle_id":"com.x","active":true,"image_link":"http://h/x.png"})"});
    r.load("0_MainMenu");
    ASSERT_TRUE(r.pump_until([&] { return r.fetched(); }));
    EXPECT_TRUE(r.promo().fetchedAds.empty());
    EXPECT_EQ(r.services.log.count(LogLevel::Warning, "promotion list was refused"), 1u);
    EXPECT_FALSE(r.tile_on(1));
}

// Every way a picture can fail leaves its slot invisible and says so in two lines.
TEST(PromoPanel, PicturesThatFailKeepTheirSlotsHidden) {
    PromoRun r;
    std::string huge(3u << 20, 'x');
    struct Bad {
        std::string link, says;
    } bad[] = {
        {r.server.url("/missing.png"), "HTTP 404"},
        {r.server.url("/broken.png"), "HTTP 500"},
        {"file:///etc/passwd", "refused: not an http(s) address"},
        {r.server.url("/wide.png"), "picture too large: 1500x8"},
        {r.server.url("/heavy.png"), "reply too large"},
        {r.server.url("/text.png"), "not a picture"},
    };
    r.server.set("/broken.png", {500, "oops"});
    r.server.set("/wide.png", {200, png(1500, 8, 0xffffffff)});
    r.server.set("/heavy.png", {200, huge});
    r.server.set("/text.png", {200, "hello"});
    r.server.set("/good.png", {200, png(16, 16, 0xffffffff)});
    std::vector<std::string> entries;
    for (std::size_t i = 0; i < std::size(bad); ++i)
        entries.push_back(entry(static_cast<int>(i), "com.bad" + std::to_string(i), true, bad[i].link));
    entries.push_back(entry(9, "com.good", true, r.server.url("/good.png")));
    r.server.set("/apps", {200, list(entries)});
    r.load("0_MainMenu");
    ASSERT_TRUE(r.pump_until([&] {
        return r.fetched() && r.said(kNoPicture) == std::size(bad) && r.promo().fetchedAds.back().ready;
    }));

    const auto lines = r.messages();
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.link);
        bool found = false;
        for (std::size_t i = 0; i + 1 < lines.size(); ++i)
            found = found || (lines[i] == kNoPicture && lines[i + 1].find(b.says) != std::string::npos);
        EXPECT_TRUE(found);
    }
    for (std::size_t i = 0; i < std::size(bad); ++i) EXPECT_FALSE(r.promo().fetchedAds[i].ready) << i;
    r.tap("MoreGames");
    r.advance(3);
    for (int n = 1; n <= 4; ++n) {
        SCOPED_TRACE(n);
        EXPECT_FALSE(r.showing(n));
        EXPECT_FALSE(r.object("PromoIcon" + std::to_string(n)).get_component<ui::Image>()->enabled());
    }
}

// Surplus icons are never shown; past max_icons they are not even downloaded.
TEST(PromoPanel, MoreIconsThanSlotsFillTheSlotsInOrder) {
    PromoRun r;
    std::vector<std::string> entries;
    for (int i = 0; i < 40; ++i) {
        const std::string path = i < 4 ? "/" + std::to_string(i) + ".png" : "/gone.png";
        if (i < 4) r.server.set(path, {200, png(10 + i, 10, 0xffffffff)});
        entries.push_back(entry(i, "com.other.n" + std::to_string(i), true, r.server.url(path)));
    }
    r.server.set("/apps", {200, list(entries)});
    r.load("0_MainMenu");
    const std::size_t kept = r.promo().max_icons;
    ASSERT_TRUE(r.pump_until([&] { return r.fetched() && r.said(kNoPicture) == kept - 4; }));
    ASSERT_TRUE(r.pump_until([&] { return r.promo().fetchedAds[3].ready; }));
    EXPECT_EQ(r.promo().fetchedAds.size(), kept);
    EXPECT_EQ(r.said("the rest are left out"), 1u);
    EXPECT_EQ(r.server.hits("/gone.png"), static_cast<int>(kept) - 4);
    r.tap("MoreGames");
    ASSERT_TRUE(r.run_until([&] { return r.showing(1) && r.showing(2) && r.showing(3) && r.showing(4); }));
    for (int n = 1; n <= 4; ++n)
        EXPECT_EQ(r.object("PromoIcon" + std::to_string(n)).get_component<ui::Image>()->sprite()->texture->width, 9 + n);
}

// A list reply that would cost too much fails like any other failed request.
// A list too large is asked for again only an hour later, and a run asks for
// at most its budget (here two of the 1 MiB replies).
TEST(PromoPanel, AnOversizedListIsAFailedRequestAskedForAgainOnlyAnHourLater) {
    PromoRun r;
    r.server.set("/apps", {200, "[" + std::string(2u << 20, ' ') + "]"});
    r.load("0_MainMenu");
    ASSERT_TRUE(r.pump_until([&] { return r.said(kNoList) == 1; }));
    EXPECT_EQ(r.messages(), (std::vector<std::string>{kNoList, "reply too large"}));
    EXPECT_FALSE(r.promo().adsFetched);
    r.promo().list_run_budget = 2u << 20;
    auto game_seconds = [&](double s) {   // in the longest frames the engine takes
        for (int i = static_cast<int>(s * 3 + 0.5); i > 0; --i) r.engine.step(1.0 / 3);
    };
    game_seconds(3599);
    EXPECT_EQ(r.http.in_flight(), 0u) << "nothing is asked within the hour";
    EXPECT_EQ(r.server.hits("/apps"), 1);
    game_seconds(1.5);
    ASSERT_TRUE(r.pump_until([&] { return r.said(kNoList) == 2; }));
    EXPECT_EQ(r.server.hits("/apps"), 2);
    game_seconds(3601);
    r.pump_frames(20);
    EXPECT_EQ(r.server.hits("/apps"), 2) << "the run's budget is spent";
    EXPECT_EQ(r.said("it is not asked for again until the next start"), 1u);
}

// The first panel of the run stays through every scene; later copies step
// aside, and only scenes that carry a copy show it.
TEST(PromoPanel, ALaterCopyStepsAsideAndTheFirstKeepsItsList) {
    PromoRun r;
    r.server.set("/apps", {200, list({entry(1, "com.other.one", true, r.server.url("/a.png"))})});
    r.server.set("/a.png", {200, png(4, 4, 0xffffffff)});
    r.load("0_MainMenu");
    ASSERT_TRUE(r.pump_until([&] { return r.fetched() && r.all_ready(); }));
    ServerIconAD* first = &r.promo();
    auto panels = [&] {
        int n = 0;
        r.engine.visit_all([&](GameObject& o) {
            n += o.get_component<ServerIconAD>() != nullptr;
            return true;
        });
        return n;
    };
    auto shown = [&] { return r.promo().get_component<ui::Canvas>()->enabled(); };
    EXPECT_TRUE(shown());

    struct Step {
        const char* scene;
        bool shown;
    } steps[] = {{"1_Levels", true}, {"2_GamePlay", false}, {"0_MainMenu", true}, {"1_Levels", true}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.scene);
        r.load(s.scene);
        EXPECT_EQ(r.engine.active_scene().name(), s.scene);
        EXPECT_EQ(&r.promo(), first);
        EXPECT_EQ(panels(), 1);
        EXPECT_EQ(shown(), s.shown);
        EXPECT_EQ(r.tap("MoreGames"), s.shown);
        r.promo().CancelMoreGames();
    }
    EXPECT_EQ(r.server.hits("/apps"), 1);
    EXPECT_EQ(bundles(r.promo().fetchedAds), std::vector<std::string>{"com.other.one"});

    // SwitchScene: the level screen from the menu, the menu from anywhere else.
    struct Switch {
        const char* from;
        int to;
    } switches[] = {{"0_MainMenu", 1}, {"1_Levels", 0}, {"2_GamePlay", 0}};
    for (const Switch& s : switches) {
        r.load(s.from);
        r.promo().SwitchScene();
        r.engine.step(0);
        EXPECT_EQ(r.engine.active_scene().build_index(), s.to) << s.from;
    }
}

// A screen's consent panel or loading screen covers everything: the panel's
// button must not sit over it, nor take a tap meant for it.
TEST(PromoPanel, StandsBackWhileTheScreensOwnLayerIsOpen) {
    PromoRun r;
    r.server.set("/apps", {200, "[]"});
    r.services.settings.set_int("ConsentSet", 0);   // the first start: the consent panel is up
    r.load("0_MainMenu");
    auto shown = [&] { return r.promo().get_component<ui::Canvas>()->enabled(); };
    ASSERT_TRUE(r.object("Policy").active_self());
    EXPECT_FALSE(shown());
    EXPECT_FALSE(r.tap("MoreGames"));
    ASSERT_TRUE(r.tap("Decline"));
    r.engine.step(0);
    EXPECT_TRUE(shown());
    EXPECT_TRUE(r.tap("MoreGames"));

    r.load("1_Levels");
    EXPECT_TRUE(shown());
    ASSERT_TRUE(r.tap("Play"));
    r.engine.step(0);
    EXPECT_TRUE(r.object("LoadingMenu").active_self() || r.object("LoadingAd").active_self());
    EXPECT_FALSE(shown());
}

// Taps count only once the icon is shown, and lead to the store page of the
// promoted app whatever its identifier holds.
TEST(PromoPanel, ATapOpensTheStoreOnlyOnceTheIconShows) {
    PromoRun r;
    r.engine.system<PromoSettings>().store_base_url = "https://store.test/";
    const std::string tricky = "com.other.game&id=com.studio.schoolhero#top/../x y?z=1%";
    r.server.set("/apps", {200, list({entry(1, tricky, true, r.server.url("/a.png"))})});
    r.server.set("/a.png", {200, png(4, 4, 0xffffffff), 0, true});
    r.load("0_MainMenu");
    ASSERT_TRUE(r.pump_until([&] { return r.fetched() && r.server.hits("/a.png") == 1; }));
    ASSERT_TRUE(r.tap("MoreGames"));
    r.advance(2);
    EXPECT_FALSE(r.showing(1));
    EXPECT_FALSE(r.tap("PromoIcon1"));
    r.slot(1).onclick();
    EXPECT_TRUE(r.services.device.opened_urls.empty());

    // Closing the panel before the picture arrives must not strand the slot.
    ASSERT_TRUE(r.tap("CloseMoreGames"));
    r.server.release("/a.png");
    ASSERT_TRUE(r.pump_until([&] { return r.all_ready(); }));
    r.advance(2);
    ASSERT_TRUE(r.tap("MoreGames"));
    ASSERT_TRUE(r.run_until([&] { return r.showing(1); }));

    EXPECT_TRUE(r.tap("PromoIcon1"));
    EXPECT_TRUE(r.tap("PromoIcon1"));
    const std::string page =
        "https://store.test/store/apps/details?id="
        "com.other.game%26id%3Dcom.studio.schoolhero%23top%2F..%2Fx%20y%3Fz%3D1%25";
    EXPECT_EQ(r.services.device.opened_urls, (std::vector<std::string>{page, page}));

    // Only web addresses are opened, whatever the store setting says.
    r.promo().store_base_url = "file:///etc/passwd#";
    EXPECT_TRUE(r.tap("PromoIcon1"));
    EXPECT_EQ(r.services.device.opened_urls.size(), 2u);
}
