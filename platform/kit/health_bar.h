#pragma once
// The floating bar over a character's head: a small world-space canvas that
// turns to the camera and shows the health left, with a lighter trail that
// catches up after a blow so the player sees how much it took. At full health
// it hides again after a moment.
//
//   GameObject& bar = engine.create_object("HealthBar", &enemy.transform());
//   bar.transform().set_local_position({0, 2.1f, 0});
//   bar.add_component<HealthBar>();          // finds the character above it
//   health_bar.Damage(12);                   // the game's own hits may say so too
#include "platform/core/engine.h"

namespace engine {

class Character;
namespace ui {
class Image;
}

class HealthBar : public Component {
public:
    // --- Set by the scene ----------------------------------------------------------
    Ref<Character> character;     // found in the parents when not set
    float hide_delay = 2.5f;      // seconds at full health before it hides
    float trail_delay = 0.4f;     // the trail waits this long after a hit
    float trail_speed = 0.8f;     // then shrinks this much of the bar per second
    Vec2 size_px{100, 12};        // in canvas pixels (0.01 m each)

    // --- Read by the game and tests ------------------------------------------------
    float fraction() const { return fraction_; }     // health shown, 0..1
    float trail() const { return trail_; }           // the trail's end, 0..1
    bool visible() const { return visible_; }
    float last_damage() const { return last_damage_; }

    // A blow of `amount` health points: the bar shows at once and the trail
    // starts over. The health itself is the character's.
    void Damage(float amount);

    void awake() override;
    void start() override;
    void late_update() override;
    void operations(OperationTable& t) override;

private:
    void build();
    void show(bool on);
    float health_fraction() const;

    Ref<ui::Image> fill_;
    Ref<ui::Image> trail_image_;
    Ref<GameObject> frame_;
    float fraction_ = 1;
    float trail_ = 1;
    float trail_wait_ = 0;
    float full_time_ = 0;
    float last_damage_ = 0;
    bool visible_ = false;
};

}  // namespace engine
