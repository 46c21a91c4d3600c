/*
 * Chooses the area that holds the hero at the start of play, and copies an area's ambient light,
 * fog and sun strength into the world when it comes on. school_areas looks at the direct children
 * of its own object and leaves one of them active.
 */
#include "actors/school_area.h"

#include "platform/render/components.h"

using namespace engine;

bool school_area::contains(Vec3 p) const {
    return p.x >= box_min.x && p.x <= box_max.x && p.y >= box_min.y && p.y <= box_max.y && p.z >= box_min.z &&
           p.z <= box_max.z;
}

void school_area::apply() const {
    RenderSettings& look = engine().system<RenderSettings>();
    look.ambient = ambient;
    look.fog_start = fog_start;
    look.fog_end = fog_end;
    for (Light* sun : engine().find_objects_of_type<Light>()) sun->intensity = sun_intensity;
}

void school_area::on_enable() { apply(); }

void school_areas::start() {
    const GameObject* hero = player.get();
    const Vec3 at = hero ? hero->transform().position() : Vec3(0.0f);
    std::vector<school_area*> areas;
    for (Transform* c : transform().children())
        if (auto* a = c->game_object().get_component<school_area>()) areas.push_back(a);
    if (areas.empty()) return;
    // The first child is the fallback, so its own box is not tested; where other boxes overlap,
    // the last match wins.
    school_area* chosen = areas.front();   // the grounds: anywhere not indoors
    for (school_area* a : areas)
        if (a != areas.front() && a->contains(at)) chosen = a;
    for (school_area* a : areas) a->game_object().set_active(a == chosen);
    // Applied directly as well, so the look does not depend on set_active leading to on_enable.
    chosen->apply();
}
