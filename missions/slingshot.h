#pragma once
// Level 7's slingshot street. People walk up and down; those tagged "Enemy"
// are to be hit, those tagged "Boss" are bystanders to be spared. The hero's
// roll control asks the single ball handler for a throw; a ball counts at most
// one hit.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/routine.h"
#include "platform/kit/input_binding.h"

namespace engine {
class MeleeCombatInput;
}

// A walker pacing back and forth along one local axis, for as long as it exists.
class slingShotPublic : public engine::Component {
public:
    enum moveType { moveXP = 0, moveXN = 1, moveZP = 2, moveZN = 3 };

    moveType movement = moveXP;
    float distance = 8;
    float speed = 2;   // units per second

    void start() override;
    void operations(engine::OperationTable& t) override;
    void startMove();
    void moveBack();

private:
    void leg(bool outward);
};

// Throws a ball on request, at most one every 1.1 s.
class slingshotBallHandler : public engine::Component {
public:
    engine::Prefab ball;                      // the ball template
    engine::Ref<engine::GameObject> throwpoint;
    engine::Ref<engine::GameObject> gun;      // the slingshot model
    engine::Ref<engine::GameObject> ThrowButton;
    engine::Ref<engine::GameObject> Projectile;   // the ball thrown last
    bool shooting = false;
    bool sit = false;
    static inline engine::Ref<slingshotBallHandler> Static;

    void start() override;
    void on_destroy() override;
    void operations(engine::OperationTable& t) override;

    engine::Routine Shoot();
    void reset();
    void activeGun();
};

// On the ball: its first contact with an enemy or a bystander is its hit.
// A spent ball, or one that has flown its time, leaves the street.
class ballHitTrigger : public engine::Component {
public:
    bool once = false;
    float lifetime = 4;          // seconds in flight before an unspent ball goes
    float after_hit_time = 0.6f; // a spent ball bounces this long, then goes

    void start() override;
    void on_collision_enter(const engine::Collision& collision) override;
};

// The aim a player can use: the throw point sits at the hero's shoulder and
// looks where the camera looks (lifted a little, as one throws), and a row of
// dots with a ring where the ball will land shows the flight before the throw.
class slingshotAim : public engine::Component {
public:
    engine::Ref<engine::GameObject> hero;
    engine::Ref<engine::GameObject> camera;
    std::vector<engine::Ref<engine::GameObject>> dots;   // the flight, near to far
    engine::Ref<engine::GameObject> landing;             // the ring where it lands
    engine::Vec3 shoulder{0.25f, 1.45f, 0.7f};   // right, up, ahead of her feet
    float lift = 6;              // degrees above the camera's line
    float launch_speed = 20;     // metres per second (the force over the ball's mass)
    float preview_time = 2.0f;   // seconds of flight shown
    std::uint32_t hit_layers = 0xffffffffu;

    void late_update() override;
    // Where a ball thrown now would first touch something (false: nowhere in the shown time).
    bool predicted_landing(engine::Vec3& point) const { point = landing_point_; return has_landing_; }

private:
    engine::Vec3 landing_point_{0.0f};
    engine::Vec3 landing_normal_{0, 1, 0};
    bool has_landing_ = false;
};

// The aim button with the slingshot: while it is held the view closes in over
// her shoulder and the look turns slower, for a fine aim; let go, the view
// eases back. The close view is a state of the hero's camera that the level
// adds (`camera_state`), chosen through the input's own custom camera state.
// The right mouse button is the aim here, so her guard (also on it) stands
// down while the slingshot is out: there is nobody to guard against.
class slingshotZoom : public engine::Component {
public:
    engine::Ref<engine::MeleeCombatInput> hero_input;
    std::string camera_state = "SlingshotAim";
    engine::InputBinding aim_input{"Mouse1", "LT", "LT", true};

    bool zoomed() const { return zoomed_; }

    void awake() override;
    void on_enable() override;
    void update() override;
    void on_disable() override;

private:
    void zoom(bool on);
    bool zoomed_ = false;
    bool guard_was_on_ = true;
    bool guard_taken_ = false;
};

// Level 7's step inside the kit: a roll request throws a ball first, unless
// the hero's body is between two animations. Installed by the level's builder.
void install_slingshot_throw(engine::Engine& engine);
