#pragma once
// The aim's interface: the crosshair (one of several looks, chosen by number),
// which sits at the screen's centre or over the point the shot will strike,
// coloured valid or blocked; and the scope view, a second camera drawn over
// the screen with an optional overlay (the ring and its darkened edge).
//
//   AimCanvas& aim = canvas_object.add_component<AimCanvas>();
//   aim.crosshairs = {dot, cross};     // interface elements with a UiRect and an Image
//   aim.scopeCamera = scope_cam;       // disabled until the scope view is on
//   aim.SetAimCanvasID(1);  aim.ShowCrosshair();
//   aim.SetWordPosition(hit_point, true);
#include <vector>

#include "platform/core/engine.h"

namespace engine {

class Camera;

class AimCanvas : public Component {
public:
    std::vector<Ref<GameObject>> crosshairs;   // one per look; missing ones are skipped
    Vec4 validColor{1, 1, 1, 0.95f};
    Vec4 invalidColor{1, 0.25f, 0.2f, 0.8f};
    Ref<Camera> scopeCamera;                   // its object is switched on and off
    Ref<GameObject> scopeOverlay;              // shown with the scope view when asked

    void SetAimCanvasID(int id);
    int aimCanvasID() const { return id_; }
    void ShowCrosshair();
    void HideCrosshair();
    bool isCrosshairShown() const { return shown_; }
    void SetAimToCenter(bool valid);
    // Over a world point as the main camera sees it.
    void SetWordPosition(Vec3 world, bool valid);
    // Reference pixels from the screen's centre, and whether the look is valid.
    Vec2 crosshair_offset() const { return offset_; }
    bool crosshair_valid() const { return valid_; }

    // The scope view: on with or without the overlay, or off (overlay off too).
    void EnableScopeCamera(bool useUI);
    void DisableScopeCamera();
    bool isScopeCameraActive() const;
    bool scopeOverlayShown() const;
    // Places the scope camera; its field of view is 60 − zoom degrees (1..179).
    void UpdateScopeCamera(Vec3 position, Vec3 lookAt, float zoom);

    void start() override;

private:
    void apply();
    int id_ = 0;
    bool shown_ = false;
    bool valid_ = true;
    Vec2 offset_{0.0f};
};

}  // namespace engine
