/*
 * Turns presses and releases into held state plus one-frame edges, kept by name in tables that
 * grow on first use. Feeding calls set the edges, and end_frame clears them once the game has read
 * them.
 */
#include "platform/input/input.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
// NaN would pass straight through std::clamp, so non-finite values become 0 first.
float clamp_axis(float v) {
    if (!std::isfinite(v)) return 0.0f;
    return std::clamp(v, -1.0f, 1.0f);
}
}  // namespace

// Unknown names share one blank state, so reading never adds an entry.
const Input::ButtonState& Input::state(const Table& t, std::string_view name) {
    static const ButtonState none;
    auto it = t.find(name);
    return it == t.end() ? none : it->second;
}

void Input::press(Table& t, std::string_view name) {
    auto it = t.find(name);
    if (it == t.end()) it = t.emplace(std::string(name), ButtonState{}).first;
    // A repeated press while held makes no second edge.
    if (!it->second.held) {
        it->second.held = true;
        it->second.pressed = true;
    }
}

void Input::release(Table& t, std::string_view name) {
    auto it = t.find(name);
    if (it == t.end() || !it->second.held) return;
    it->second.held = false;
    it->second.released = true;
}

float Input::axis(std::string_view name) const {
    auto it = axes_.find(name);
    return it == axes_.end() ? 0.0f : it->second;
}

void Input::set_axis(std::string_view name, float value) {
    auto it = axes_.find(name);
    if (it == axes_.end()) it = axes_.emplace(std::string(name), 0.0f).first;
    it->second = clamp_axis(value);
}

void Input::set_move(glm::vec2 v) { move_ = {clamp_axis(v.x), clamp_axis(v.y)}; }

// Held names get a released edge, so the game sees them let go.
void Input::release_all() {
    for (auto* t : {&keys_, &buttons_})
        for (auto& [name, s] : *t)
            if (s.held) {
                s.held = false;
                s.released = true;
            }
    move_ = {0, 0};
    for (auto& [name, v] : axes_) v = 0;
}

// Held keys, axes and movement carry over to the next frame.
void Input::end_frame() {
    for (auto* t : {&keys_, &buttons_})
        for (auto& [name, s] : *t) s.pressed = s.released = false;
    look_ = {0, 0};
}

}  // namespace engine
