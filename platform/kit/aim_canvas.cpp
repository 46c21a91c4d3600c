/*
 * The crosshair setters record which look is chosen, whether it is shown, whether it is valid and
 * where it sits, then call apply(), which pushes that state onto the crosshair objects. The scope
 * view keeps no such state: its methods switch the camera's object and the overlay directly. A
 * world position is projected once per SetWordPosition call, so following a moving point or camera
 * takes repeated calls.
 */
#include "platform/kit/aim_canvas.h"

#include <algorithm>

#include "platform/render/components.h"
#include "platform/ui/ui.h"

namespace engine {

void AimCanvas::start() {
    // Hidden until someone aims.
    shown_ = false;
    if (scopeCamera) scopeCamera->game_object().set_active(false);
    if (GameObject* o = scopeOverlay.get()) o->set_active(false);
    apply();
}

void AimCanvas::SetAimCanvasID(int id) {
    if (id == id_) return;
    id_ = id;
    apply();
}

void AimCanvas::ShowCrosshair() {
    shown_ = true;
    apply();
}

void AimCanvas::HideCrosshair() {
    shown_ = false;
    apply();
}

void AimCanvas::SetAimToCenter(bool valid) {
    offset_ = {0, 0};
    valid_ = valid;
    apply();
}

void AimCanvas::SetWordPosition(Vec3 world, bool valid) {
    valid_ = valid;
    Camera* cam = Camera::main(engine());
    const Vec2 screen = engine().system<ui::UiSystem>().screen();
    if (!cam || screen.x <= 0 || screen.y <= 0) {
        offset_ = {0, 0};
    } else {
        const Vec3 p = cam->world_to_screen_point(world, screen);
        // Dividing by the interface scale turns screen pixels into reference pixels: on a
        // 1920x1080 screen at scale 1.5, a point at (1260, 540) gives (300, 0) / 1.5 = (200, 0).
        const float scale = engine().system<ui::UiSystem>().scale();
        // Behind the camera the point has no place on screen: keep the centre.
        offset_ = p.z > 0 && scale > 0 ? (Vec2(p.x, p.y) - screen * 0.5f) / scale : Vec2(0.0f);
    }
    apply();
}

void AimCanvas::apply() {
    const int count = static_cast<int>(crosshairs.size());
    // id_ is stored as given and limited only here: with two crosshairs, 5 shows index 1 and -3
    // shows index 0. The empty list is handled apart because std::clamp needs its upper bound not
    // below its lower.
    const int chosen = count == 0 ? -1 : std::clamp(id_, 0, count - 1);
    for (int i = 0; i < count; ++i) {
        GameObject* c = crosshairs[static_cast<std::size_t>(i)].get();
        if (!c) continue;
        const bool on = shown_ && i == chosen;
        if (c->active_self() != on) c->set_active(on);
        // Hidden looks keep their old position and colour; the apply() that shows one brings it up
        // to date.
        if (!on) continue;
        if (auto* r = c->get_component<ui::UiRect>()) r->position = offset_;
        for (ui::Image* img : c->get_components_in_children<ui::Image>(true)) img->color = valid_ ? validColor : invalidColor;
    }
}

void AimCanvas::EnableScopeCamera(bool useUI) {
    if (Camera* c = scopeCamera.get()) c->game_object().set_active(true);
    // Without a live scope camera the overlay stays off, even when useUI is true.
    if (GameObject* o = scopeOverlay.get()) o->set_active(useUI && scopeCamera);
}

void AimCanvas::DisableScopeCamera() {
    if (Camera* c = scopeCamera.get()) c->game_object().set_active(false);
    if (GameObject* o = scopeOverlay.get()) o->set_active(false);
}

bool AimCanvas::isScopeCameraActive() const {
    const Camera* c = scopeCamera.get();
    return c && c->game_object().active_in_hierarchy();
}

bool AimCanvas::scopeOverlayShown() const {
    const GameObject* o = scopeOverlay.get();
    return o && o->active_self();
}

void AimCanvas::UpdateScopeCamera(Vec3 position, Vec3 lookAt, float zoom) {
    Camera* c = scopeCamera.get();
    if (!c) return;
    // Zoom 20 gives 40 degrees; zoom 80 would give -20 and is held at 1.
    c->field_of_view = std::clamp(60.0f - zoom, 1.0f, 179.0f);
    Transform& t = c->transform();
    t.set_position(position);
    // Coinciding points give no direction to face, so the camera then keeps its rotation.
    if (glm::length(lookAt - position) > 1e-4f) t.look_at(lookAt);
}

}  // namespace engine
