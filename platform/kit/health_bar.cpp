/*
 * Shows a character's health on a world-space canvas in two layers, a fill that jumps to the
 * current value and a trail that lags behind it. The canvas is built hidden on awake, and start
 * ties it to a character and its damage events. From then on late_update re-reads the health each
 * frame, so a damage event only restarts timers and shows the bar; it never sets the fraction
 * itself.
 */
#include "platform/kit/health_bar.h"

#include <algorithm>

#include "platform/core/checked.h"
#include "platform/kit/character.h"
#include "platform/render/components.h"
#include "platform/ui/ui.h"

namespace engine {

void HealthBar::awake() { build(); }

void HealthBar::build() {
    // A frame that already exists ends the call, so building again cannot stack a second canvas.
    if (frame_) return;
    Engine& e = engine();
    auto& canvas = game_object().add_component<ui::Canvas>();
    canvas.render_mode = ui::RenderMode::WorldSpace;
    canvas.world_size = size_px;
    canvas.world_scale = 0.01f;
    GameObject& frame = e.create_object("Frame", &transform());
    auto& frame_rect = frame.add_component<ui::UiRect>();
    frame_rect.fill_parent();
    auto& back = frame.add_component<ui::Image>();
    back.color = {0.08f, 0.08f, 0.1f, 0.75f};
    back.raycast_target = false;
    auto make_fill = [&](const char* name, Vec4 colour, int order) -> ui::Image& {
        GameObject& o = e.create_object(name, &frame.transform());
        auto& r = o.add_component<ui::UiRect>();
        r.fill_parent();
        r.size = {-4, -4};   // a 2 px frame shows round it
        r.order = order;
        auto& img = o.add_component<ui::Image>();
        img.color = colour;
        img.fill_method = ui::FillMethod::Horizontal;
        img.raycast_target = false;
        return img;
    };
    trail_image_ = &make_fill("Trail", {1.0f, 0.85f, 0.55f, 0.9f}, 1);
    fill_ = &make_fill("Fill", {0.85f, 0.15f, 0.12f, 1.0f}, 2);
    frame_ = frame.ref();
    show(false);
}

void HealthBar::start() {
    if (!character) character = game_object().get_component_in_parent<Character>();
    checked(character, *this, "character");   // a bar over nobody shows full and says so once
    if (Character* c = character.get())
        c->add_damage_listener([this](const engine::Damage& d) { Damage(static_cast<float>(d.value)); }, this);
    // Both begin at the real health, so a character that starts wounded shows no trail for damage
    // it never took.
    fraction_ = trail_ = health_fraction();
    full_time_ = hide_delay;   // a fresh character's bar starts hidden
}

float HealthBar::health_fraction() const {
    const Character* c = character.get();
    // No character, or a maximum of zero or less, reads as full; this also keeps the division
    // below valid.
    if (!c || c->maxHealth <= 0) return 1;
    return std::clamp(c->currentHealth / c->maxHealth, 0.0f, 1.0f);
}

// Leaves fraction_ alone: it still holds the health from before the blow until late_update reads
// the new one.
void HealthBar::Damage(float amount) {
    last_damage_ = amount;
    trail_ = std::max(trail_, fraction_);
    trail_wait_ = trail_delay;
    full_time_ = 0;
    show(true);
}

void HealthBar::show(bool on) {
    visible_ = on;
    if (GameObject* f = frame_.get(); f && f->active_self() != on) f->set_active(on);
}

void HealthBar::late_update() {
    const float dt = time().delta;
    const float now = health_fraction();
    if (now < fraction_ - 1e-4f) {
        // A drop the bar was not told of (game code lowered health): show it all the same.
        if (trail_wait_ <= 0) trail_wait_ = trail_delay;
        full_time_ = 0;
    }
    fraction_ = now;
    // With the default settings, a drop from 1.0 to 0.6 holds the trail at 1.0 for about 0.4 s,
    // then shrinks it by 0.8 per second, reaching 0.6 some 0.5 s later.
    if (trail_wait_ > 0)
        trail_wait_ -= dt;
    else
        trail_ = std::max(fraction_, trail_ - trail_speed * dt);
    // Healing can lift the fill past the trail, even during the wait; the trail is raised with it
    // and never ends below the fill.
    trail_ = std::max(trail_, fraction_);

    full_time_ = fraction_ >= 1.0f && trail_ >= 1.0f ? full_time_ + dt : 0;
    // Zero health hides the bar at once, without waiting for the trail or hide_delay.
    const bool want = fraction_ > 0 && full_time_ < hide_delay;
    if (want != visible_) show(want);
    if (ui::Image* f = fill_.get()) f->set_fill_amount(fraction_);
    if (ui::Image* t = trail_image_.get()) t->set_fill_amount(trail_);

    // Face the camera: the bar's front (its -z, as a canvas is read) toward it.
    if (!visible_) return;
    if (Camera* cam = Camera::main(engine())) {
        const Vec3 back = transform().position() - cam->transform().position();
        // A camera sitting on the bar gives no direction to normalise, so the last rotation stays.
        if (glm::length(back) > 1e-3f) transform().set_rotation(quat_look_rotation(glm::normalize(back)));
    }
}

void HealthBar::operations(OperationTable& t) { t.add("Damage", &HealthBar::Damage); }

}  // namespace engine
