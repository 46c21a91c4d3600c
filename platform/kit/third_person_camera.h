#pragma once
// The camera that rides behind the hero: named states (how far, how high, to
// which shoulder, how wide), turned by the look input, kept out of walls.
//
//   auto& cam = camera_object.add_component<ThirdPersonCamera>();
//   cam.set_main_target(&hero.transform());
//   cam.init();
//   cam.change_state("Crouch", true);
//   cam.switchRight = -1;   // over the other shoulder; the camera slides over
//
// Each physics step the input hands it the look input (rotate_camera); each
// frame (late) it places itself. A state name it does not have falls back to
// the default state (logged once, an authoring fault).
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/physics/physics.h"

namespace engine {

// A fixed view of a fixed-point state: where the camera stands and its angles.
struct CameraLookPoint {
    std::string pointName;
    Vec3 position{0.0f};
    float pitch = 20, yaw = 0;   // degrees
};

struct CameraState {
    enum class Mode { Free, FixedAngle, FixedPoint };

    std::string name = "Default";
    float distance = 3.2f;         // behind the pivot
    float height = 1.55f;          // the pivot (about head height) above the target's root
    float right = 0.45f;           // sideways offset toward the shoulder side
    float fov = 60;
    float xMouseSensitivity = 3;   // yaw degrees per rotation unit (before the rotation factor)
    float yMouseSensitivity = 3;
    float yMinLimit = -40, yMaxLimit = 70;     // pitch
    float xMinLimit = -360, xMaxLimit = 360;   // yaw
    Mode cameraMode = Mode::Free;
    float fixedPitch = 20, fixedYaw = 0;       // a fixed-point state's angles without a look point
    std::vector<CameraLookPoint> lookPoints;
    float smooth = 10;             // how fast the view follows the target (per second)
};

class ThirdPersonCamera : public Component {
public:
    ThirdPersonCamera();

    // --- Set by the scene -------------------------------------------------------
    std::vector<CameraState> states;   // "Default", "Aiming", "Strafing", "Crouch" built in
    float smoothBetweenState = 6;      // per second, for smooth state changes
    float sideSpeed = 4;               // side value units per second
    float clipRadius = 0.2f;           // of the sphere cast that keeps the camera out of walls
    float clipReturnSpeed = 4;         // metres per second the view backs out again
    float minDistance = 0.4f;          // never closer to the pivot than this
    std::uint32_t cullingLayers;       // what the camera is kept out of (not the hero's own layer;
                                       // people on any layer never pull it in)
    float lockOnSpeed = 8;             // per second, turning toward a lock-on target

    // --- Read and written by the game -------------------------------------------
    // +1: the state's shoulder; -1: the other one. The view slides over.
    float switchRight = 1;
    // Keeps the camera behind the target's root instead of letting input turn it.
    bool lockCamera = false;

    void set_main_target(Transform* target);
    Transform* main_target() const;
    // Faces the way the target faces and places the view at once.
    void init();

    void change_state(const std::string& name, bool smooth);
    void change_state(const std::string& name, const std::string& look_point_name, bool smooth);
    const CameraState& current_state() const;   // the state chosen (not the blend on the way)
    const std::string& current_state_name() const { return current_state().name; }

    void set_lock_target(GameObject* target);
    Transform* lock_target() const;
    void stop_lock_on() { lock_target_.reset(); }

    // The rotation step: the input's look (x right, y up, in rotation units).
    void rotate_camera(float x, float y);

    float yaw() const { return yaw_; }
    float pitch() const { return pitch_; }
    void set_angles(float yaw, float pitch) { yaw_ = yaw, pitch_ = pitch; }
    float side() const { return side_; }            // the sliding side value
    float current_distance() const { return distance_now_; }   // after wall clipping
    Vec2 movementSpeed{0.0f};                       // the last rotation input, (x, -y)

    // Closer than this to the pivot the view would be inside her: her body is
    // hidden until the camera is back out past `showDistance`.
    float hideDistance = 0.5f;
    float showDistance = 0.65f;
    bool target_hidden() const { return !hidden_.empty(); }

    // People never push the view in, so the lens can end up in someone's body
    // (a bully right behind her, a passer-by the view swings through), where
    // slabs of arm and shoulder would fill the screen: anyone whose collider
    // comes within `nearPersonHide` of the lens is not drawn until it is
    // `nearPersonShow` away again.
    float nearPersonHide = 0.2f;
    float nearPersonShow = 0.35f;
    bool person_hidden(const GameObject& person) const;
    // Someone standing between the lens and her (her head or her middle) is
    // drawn see-through, so she stays in sight in a crowd; solid again once
    // out of the way for `seeThroughLinger` seconds, so a body at the edge of
    // the line does not flicker.
    float seeThroughLinger = 0.25f;
    bool person_see_through(const GameObject& person) const;

    void late_update() override;
    void start() override;
    void on_disable() override;

private:
    void hide_target(bool hide);
    void hide_people_at_the_lens(Vec3 lens);
    void see_through_people_in_the_way(Vec3 lens, float dt);
    void show_people();

    const CameraState* find_state(const std::string& name) const;
    void place(float dt, bool snap);
    float clip_distance(Vec3 pivot, Vec3 desired) const;

    Ref<GameObject> target_;
    Ref<GameObject> lock_target_;
    std::size_t state_ = 0;
    std::string look_point_;
    // The state's values on the way from the last state to this one.
    float distance_ = 3.2f, height_ = 1.55f, right_ = 0.45f, fov_ = 60;
    bool blending_ = false;
    float yaw_ = 0, pitch_ = 10;
    float side_ = 1;
    float distance_now_ = 3.2f;
    Vec3 pivot_{0.0f};
    bool placed_ = false;
    std::vector<Ref<Component>> hidden_;   // the target's renderers it switched off
    struct HiddenPerson {
        Ref<GameObject> person;
        std::vector<Ref<Component>> renderers;   // the ones switched off here
    };
    std::vector<HiddenPerson> near_people_;
    struct SeenThrough {
        Ref<GameObject> person;
        std::vector<Ref<Component>> renderers;   // the ones made see-through here
        float clear_for = 0;                     // seconds since it was last in the way
    };
    std::vector<SeenThrough> in_the_way_;
};

}  // namespace engine
