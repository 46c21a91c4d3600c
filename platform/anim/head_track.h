#pragma once
// Head track: after animation, turns the spine and the head of a character
// toward a point, within limits and smoothly, plus a spine offset that aiming
// code leans the upper body by. When it has turned the bones it raises its
// update-finished event: the moment for passes that must see the final spine
// (the aim of the arms).
#include <functional>
#include <optional>
#include <vector>

#include "platform/core/engine.h"

namespace engine {

class Animator;

class HeadTrack : public Component {
public:
    // --- Set by the scene ---------------------------------------------------------
    Ref<GameObject> look_target;   // followed when set, else the look point, else straight ahead
    // Degrees; x turns about the character's up axis (right positive), y about
    // its right axis (up positive). Added to the spine's turn.
    Vec2 offset_spine{0.0f};
    Vec2 offset_head{0.0f};
    float horizontal_limit = 70;   // degrees either side, spine and head together
    float vertical_limit = 40;
    float spine_share = 0.4f;      // of the turn taken by the spine; the neck and head take the rest
    float smooth = 10;             // rate per second toward the wanted turn
    // Its place among the animator's post passes (the kit's passes come first).
    int pass_order = -100;

    void look_at(Vec3 world_point) { look_point_ = world_point; }
    void clear_look_point() { look_point_.reset(); }

    // Called after every turn of the bones. A listener with an owner stops
    // when its owner is destroyed.
    void add_update_finished(std::function<void()> fn, Component* owner = nullptr);

    // The current turn of the head, degrees (x horizontal, y vertical).
    Vec2 current_turn() const { return turn_; }

    void start() override;
    void on_destroy() override;

    // The pass itself; the animator runs it after each evaluation.
    void update_bones();

private:
    Ref<Animator> animator_;
    std::uint64_t pass_id_ = 0;
    std::optional<Vec3> look_point_;
    Vec2 turn_{0.0f};
    struct Listener {
        std::function<void()> fn;
        Ref<Component> owner;
        bool owned;
    };
    std::vector<Listener> listeners_;
};

}  // namespace engine
