#pragma once
// One area of the school (the grounds, the corridor, the gym): switched on
// while the hero is in it. Indoors and outdoors are lit differently, so an
// area sets the world's ambient light and the sun's strength when it comes
// on. `school_areas` on the areas' parent starts each play in the area that
// holds the hero's start.
#include "platform/core/engine.h"

class school_area : public engine::Component {
public:
    engine::Vec3 box_min{0.0f}, box_max{0.0f};   // where the area is, for choosing the first one
    engine::Vec3 ambient{0.36f, 0.38f, 0.44f};
    float sun_intensity = 0.85f;
    float fog_start = 30, fog_end = 160;

    bool contains(engine::Vec3 p) const;
    void apply() const;   // its light on the world
    void on_enable() override;
};

class school_areas : public engine::Component {
public:
    engine::Ref<engine::GameObject> player;
    school_areas() { set_execution_order(-30); }   // after the level set-up has placed the hero
    void start() override;
};
