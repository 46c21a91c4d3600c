// The hero's gun through the input layer and the real physics: aiming and
// firing with each device, the fire rates, a blocked aim, reloads, the
// shoulder and the scope, spread shots, the muzzle flash and the events.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/anim/animator.h"
#include "platform/kit/melee.h"
#include "platform/kit/third_person_camera.h"
#include "platform/physics/physics.h"
#include "platform/render/components.h"
#include "platform/render/particles.h"
#include "tests/shooting/range.h"

namespace engine {
namespace {

using test::Range;

// Runs one scenario per row of a device table. Rows differ only in how they drive the input, so
// the expectations below hold for every device, and each failure message names the row that broke.
TEST(Shooter, AimsAndFiresWithMouseGamepadAndAHeldTouchButton) {
    // The lambdas capture nothing, which lets them convert to the plain function pointers held
    // here. A row that needs state of its own would need another member type.
    struct Device {
        const char* what;
        void (*aim)(Input&, bool);
        void (*fire)(Input&, bool);
        // Touch uses the same LT and RT names as the gamepad, but as buttons rather than axes, so
        // only the axis row sets this flag.
        bool gamepad;
    } devices[] = {
        {"mouse", [](Input& in, bool on) { on ? in.press_key("Mouse1") : in.release_key("Mouse1"); },
         [](Input& in, bool on) { on ? in.press_key("Mouse0") : in.release_key("Mouse0"); }, false},
        {"gamepad", [](Input& in, bool on) { in.set_axis("LT", on ? 1.0f : 0.0f); },
         [](Input& in, bool on) { in.set_axis("RT", on ? 1.0f : 0.0f); }, true},
        {"touch", [](Input& in, bool on) { on ? in.press_button("LT") : in.release_button("LT"); },
         [](Input& in, bool on) { on ? in.press_button("RT") : in.release_button("RT"); }, false},
    };
    for (const Device& d : devices) {
        // A fresh range for each device: shots and ammunition start over, so the exact counts
        // below don't depend on the row before.
        Range r;
        r.input().set_gamepad_in_use(d.gamepad);
        d.aim(r.input(), true);
        r.frames(30);   // a hold, not a press: she still aims half a second later
        EXPECT_TRUE(r.shooter->isAiming) << d.what;
        EXPECT_TRUE(r.canvas->isCrosshairShown()) << d.what;
        EXPECT_TRUE(r.cc->isStrafing) << d.what;
        EXPECT_TRUE(r.shooter->aim_conditions()) << d.what;
        // The trigger is down for two frames and then let go, which must cost exactly one
        // cartridge, 12 to 11. The frames after it are few because the projectile still has to be
        // in the scene when it is counted.
        d.fire(r.input(), true);
        r.frames(2);
        d.fire(r.input(), false);
        r.frames(3);
        EXPECT_EQ(r.shots, 1) << d.what;
        EXPECT_EQ(r.gun->ammoCount(), 11) << d.what;
        EXPECT_GE(r.projectiles(), 1) << d.what;
        d.aim(r.input(), false);
        r.frames(3);
        EXPECT_FALSE(r.shooter->isAiming) << d.what;
        EXPECT_FALSE(r.canvas->isCrosshairShown()) << d.what;
        // The arm's stored rotation was seeded from the bone: a real rotation, never zero.
        EXPECT_NEAR(glm::length(r.shooter->hand_rotation()), 1.0f, 1e-3f) << d.what;
    }
}

// A semi-automatic gun needs a release between shots, while an automatic one is limited only by
// time. The first block holds the button for 60 frames and still expects one shot.
TEST(Shooter, SemiAutomaticFiresOncePerPressAutomaticAtMostOncePerShotFrequency) {
    {
        Range r;
        r.hold_aim(true);
        r.frames(20);
        r.input().press_key("Mouse0");
        r.frames(60);
        EXPECT_EQ(r.shots, 1);
        r.input().release_key("Mouse0");
        r.frames(20);   // past the shot frequency
        r.tap("Mouse0");
        r.frames(5);
        EXPECT_EQ(r.shots, 2);
    }
    // The rifle held down for a second, by mouse and by a thumb on the touch button.
    for (bool touch : {false, true}) {
        Range r({scenes::rifle_spec()});
        std::vector<double> at;
        // Stamps each shot with engine time from inside the gun's own event, so the gaps measured
        // below are those between real shots and not between input frames.
        r.gun->onShot.add([&] { at.push_back(r.engine.time().time); });
        touch ? r.input().press_button("LT") : r.hold_aim(true);
        r.frames(20);
        touch ? r.input().press_button("RT") : r.input().press_key("Mouse0");
        r.frames(60);
        // Despite its name this is the least time in seconds between two shots, not a rate.
        const double f = static_cast<double>(r.gun->shootFrequency);
        // Stops here if too few shots came, since the gap loop below would pass on an empty list
        // without checking anything.
        ASSERT_GE(at.size(), 6u) << (touch ? "touch" : "mouse");
        // The extra one is the shot at time zero. With 0.15 s between shots, 1 / 0.15 truncates to
        // 6, and shots at 0, 0.15 and so on up to 0.9 make 7.
        EXPECT_LE(at.size(), static_cast<std::size_t>(1.0 / f) + 1) << (touch ? "touch" : "mouse");
        for (std::size_t i = 1; i < at.size(); ++i) EXPECT_GE(at[i] - at[i - 1], f - 1e-6) << i;
    }
}

// Wanting to aim and being able to shoot are separate states: the shooter goes on aiming at the
// wall while its conditions, the crosshair and the gun all report a blocked aim. A refused shot
// must not cost a cartridge either.
TEST(Shooter, AWallInsideTheMinimumDistanceBlocksTheAimAndNothingFires) {
    Range r;
    r.place({test::HeroArena::wall_face - 0.45f, 0, 0}, 90);   // facing the thin wall, half a metre away
    r.hold_aim(true);
    r.frames(20);
    EXPECT_TRUE(r.shooter->isAiming);
    EXPECT_FALSE(r.shooter->aim_conditions());
    EXPECT_FALSE(r.canvas->crosshair_valid());
    EXPECT_FALSE(r.gun->isAiming);   // the gun hears an aim that cannot shoot
    r.tap("Mouse0");
    r.frames(10);
    EXPECT_EQ(r.shots, 0);
    EXPECT_EQ(r.projectiles(), 0);
    EXPECT_EQ(r.gun->ammoCount(), 12);
}

// The clip holds 12. With 5 loaded and 36 in reserve, 7 move and 29 remain; with only 3 in reserve
// all of them move, giving 8 and 0. A full clip or an empty reserve moves nothing.
TEST(Shooter, ReloadMovesWhatTheClipLacksFromTheReserve) {
    struct Case {
        int loaded, reserve;
        int loaded_after, reserve_after;
    } cases[] = {{12, 36, 12, 36}, {5, 36, 12, 29}, {5, 3, 8, 0}, {0, 0, 0, 0}};
    for (const Case& c : cases) {
        Range r;
        // The loaded count lives on the equipped item and the reserve in the hero's ammo manager
        // under the gun's ammoID, so each is set in its own place before the reload key.
        r.gun->equipped_item()->set(ItemAttribute::AmmoCount, c.loaded);
        r.hero->get_component<AmmoManager>()->find(r.gun->ammoID)->count = c.reserve;
        int reloads = 0;
        r.gun->onReload.add([&] { ++reloads; });
        r.tap("R");
        r.frames(2);
        EXPECT_EQ(r.gun->ammoCount(), c.loaded_after) << c.loaded << "/" << c.reserve;
        EXPECT_EQ(r.reserve(), c.reserve_after) << c.loaded << "/" << c.reserve;
        // The event is tied to cartridges moving, not to the key: a reload that changes nothing
        // stays silent.
        EXPECT_EQ(reloads, c.loaded_after != c.loaded ? 1 : 0) << c.loaded << "/" << c.reserve;
    }
}

// An item that cannot hold cartridges takes none: the reserve keeps them.
TEST(Shooter, AReloadIntoAGunWhoseItemHasNoCountKeepsTheReserve) {
    Range r;
    Item* item = r.gun->equipped_item();
    ASSERT_NE(item, nullptr);
    // Relies on AmmoCount being the item's first attribute. The assertion after it catches a
    // change in that order, which would otherwise remove something else.
    item->attributes.erase(item->attributes.begin());   // AmmoCount
    ASSERT_FALSE(item->has(ItemAttribute::AmmoCount));
    r.tap("R");
    r.frames(2);
    // A missing attribute reads as zero loaded, so the clip looks empty here although it has
    // nowhere to put a cartridge.
    EXPECT_EQ(r.gun->ammoCount(), 0);
    EXPECT_EQ(r.reserve(), 36);
}

// The camera's side is a sign, 1 or -1, and must follow the shooter's flag on each tap.
TEST(Shooter, ShoulderSwapTwiceReturnsTheCameraToItsSide) {
    Range r;
    r.tap("Tab");
    r.frames(1);
    EXPECT_TRUE(r.shooter->camera_right_switched());
    EXPECT_FLOAT_EQ(r.cam->switchRight, -1);
    r.tap("Tab");
    r.frames(1);
    EXPECT_FALSE(r.shooter->camera_right_switched());
    EXPECT_FLOAT_EQ(r.cam->switchRight, 1);
}

TEST(Shooter, TheScopeViewOnlyWhileAimingWithAFreeAim) {
    Range r({scenes::rifle_spec()});
    r.tap("Z");   // not aiming: nothing
    r.frames(3);
    EXPECT_FALSE(r.shooter->using_scope_view());
    EXPECT_FALSE(r.canvas->isScopeCameraActive());
    r.hold_aim(true);
    r.frames(15);
    r.tap("Z");
    r.frames(3);
    EXPECT_TRUE(r.shooter->using_scope_view());
    EXPECT_TRUE(r.canvas->isScopeCameraActive());
    EXPECT_TRUE(r.canvas->scopeOverlayShown());
    EXPECT_TRUE(r.gun->usingScope);
    // Letting go of the aim must close the scope by itself, with no second tap of Z.
    r.hold_aim(false);
    r.frames(2);
    EXPECT_FALSE(r.shooter->using_scope_view());
    EXPECT_FALSE(r.canvas->isScopeCameraActive());
    // Blocked by a wall: the scope does not come on.
    r.place({test::HeroArena::wall_face - 0.45f, 0, 0}, 90);
    r.hold_aim(true);
    r.frames(15);
    r.tap("Z");
    r.frames(3);
    EXPECT_FALSE(r.shooter->using_scope_view());
    EXPECT_FALSE(r.canvas->isScopeCameraActive());
}

// Damage is shared out in whole numbers: 20 / 8 is 2.5 and becomes 2, 5 / 8 becomes 0. Mass is a
// float and divides exactly, 0.02 / 8 = 0.0025.
TEST(Shooter, EightPelletsOfTwentyDamageCarryTwoToZeroEachAndAnEighthOfTheMass) {
    Range r({scenes::shotgun_spec()});
    ASSERT_EQ(r.gun->maxDamage, 20);
    ASSERT_EQ(r.gun->minDamage, 5);
    r.hold_aim(true);
    r.frames(20);
    r.tap("Mouse0");
    r.frames(2);   // launched (after their 0.01 s), not yet arrived
    auto pellets = r.engine.find_objects_of_type<Projectile>();
    ASSERT_EQ(pellets.size(), 8u);
    const Vec3 aim = r.shooter->aim_position();
    for (Projectile* p : pellets) {
        EXPECT_EQ(p->maxDamage, 2);
        EXPECT_EQ(p->minDamage, 0);
        EXPECT_NEAR(p->get_component<Rigidbody>()->mass, 0.02f / 8, 1e-6f);
        // Its line meets the disc around the aim line at the fall-off's end.
        const Vec3 from = p->startPosition;
        const Vec3 axis = glm::normalize(aim - from);
        const Vec3 dir = glm::normalize(p->get_component<Rigidbody>()->velocity());
        // Dividing by the cosine stretches the path until its part along the axis equals
        // DropOffEnd. With a cosine of 0.8 and a distance of 10 the pellet travels 12.5, and 12.5
        // * 0.8 is 10. What is left in the offset is purely sideways, so its length compares
        // directly with the dispersion radius.
        const Vec3 at_end = from + dir * (r.gun->DropOffEnd / glm::dot(dir, axis));
        const Vec3 off = at_end - (from + axis * r.gun->DropOffEnd);
        EXPECT_LE(glm::length(off), r.gun->dispersion + 1e-3f);
    }
}

// A second shot must restart the light's time. It comes at 0.02, so the light lasts until 0.057:
// still on at 0.05, when the first shot's time has run out, and off at 0.06.
TEST(Shooter, TheMuzzleLightHoldsItsTimeAfterTheLastShot) {
    Range r;
    PointLight* light = r.gun->lightOnShot.get();
    ASSERT_NE(light, nullptr);
    EXPECT_FALSE(light->enabled());
    const Vec3 aim = r.at() + Vec3(-10, 1, 0);
    // Steps by exact seconds, because whole frames are too coarse for the times checked here.
    auto step = [&](double s) { r.engine.step(s); };
    // Calls the effect directly, without input or aim, so the test sets the moment of each shot
    // itself.
    r.gun->ShootEffect(aim, &r.hero->transform());
    step(0.02);
    r.gun->ShootEffect(aim, &r.hero->transform());
    step(0.03);   // 0.03 after the second shot: the first one's 0.037 is over, this one's is not
    EXPECT_TRUE(light->enabled());
    step(0.01);   // 0.04 after it
    EXPECT_FALSE(light->enabled());
    EXPECT_TRUE(r.engine.system<ParticleWorld>().live() > 0);   // the flash and smoke
}

TEST(Shooter, AimingRaisesTheGunsAimEventOnceAndNotEveryPass) {
    Range r;
    int on = 0, off = 0;
    r.gun->onEnableAim.add([&] { ++on; });
    r.gun->onDisableAim.add([&] { ++off; });
    r.hold_aim(true);
    r.frames(30);
    EXPECT_EQ(on, 1);
    // Setting the state it already has must not raise the event again.
    r.gun->SetActiveAim(true);
    EXPECT_EQ(on, 1);
    r.hold_aim(false);
    r.frames(5);
    EXPECT_EQ(off, 1);
}

// Both mouse buttons have a bare-handed meaning as well, so this checks that one press never
// reaches the gun and the melee manager together.
TEST(Shooter, NoPunchWhileAimingAndNoGuardWithAGunInHand) {
    Range r;
    MeleeManager* melee = r.hero->get_component<MeleeManager>();
    r.hold_aim(true);
    r.frames(20);
    r.tap("Mouse0");
    r.frames(3);
    EXPECT_FALSE(melee->attacking());
    EXPECT_EQ(r.shots, 1);
    r.hold_aim(false);
    r.frames(30);
    r.input().press_key("Mouse1");   // the bare-handed guard button is the aim with a gun
    r.frames(3);
    EXPECT_FALSE(r.shooter->isBlocking);
    EXPECT_FALSE(melee->blocking());
    EXPECT_TRUE(r.shooter->isAiming);
}

TEST(Shooter, AGunWithoutAMuzzleSaysSoOnceAndFiresNothing) {
    Range r;
    r.gun->muzzle.reset();
    r.hold_aim(true);
    r.frames(20);
    // Three separate presses, spaced so that each is an attempt of its own; the error must still
    // be logged once and not per attempt.
    for (int i = 0; i < 3; ++i) {
        r.tap("Mouse0");
        r.frames(20);
    }
    EXPECT_EQ(r.projectiles(), 0);
    EXPECT_EQ(r.services.log.count(LogLevel::Error, "muzzle"), 1u);
}

TEST(Shooter, WithoutAMainCameraTheAimSaysSoOnceAndNothingBreaks) {
    Range r;
    GameObject* main = r.engine.find("Main Camera");
    ASSERT_NE(main, nullptr);
    // Disables only the component. The object stays in the scene and can still be found by name,
    // so the shooter has to notice that the camera itself is off.
    main->get_component<Camera>()->set_enabled(false);
    r.hold_aim(true);
    r.frames(20);
    // Fires as well, so that the shot's path also runs without a camera; getting to the end is
    // part of the check.
    r.tap("Mouse0");
    r.frames(10);
    EXPECT_EQ(r.services.log.count(LogLevel::Error, "main camera"), 1u);
}

}  // namespace
}  // namespace engine
