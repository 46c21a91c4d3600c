/*
 * Runs the same check on the scene already loaded and after each later load; objects that have a
 * Camera are left alone, so repeating it does no harm.
 */
#include "app/window/glue.h"

#include "platform/core/engine.h"
#include "platform/render/components.h"

namespace app {

namespace {
void add_missing(engine::Engine& e) {
    for (engine::GameObject* o : e.find_all_with_tag("MainCamera"))
        if (!o->get_component<engine::Camera>()) o->add_component<engine::Camera>();
}
}  // namespace

void give_cameras(engine::Engine& engine) {
    add_missing(engine);
    engine.on_scene_loaded([&engine](const engine::Scene&) { add_missing(engine); });
}

}  // namespace app
