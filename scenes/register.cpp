#include "scenes/register.h"

#include "platform/core/engine.h"

namespace scenes {

namespace {

// Until the screens are authored each scene holds only its camera and a root
// named after the scene, so loads can be seen in a trace and found by name.
void bare_scene(engine::Engine& e, const char* root_name) {
    engine::GameObject& camera = e.create_object("Main Camera");
    camera.set_tag("MainCamera");
    camera.transform().set_position({0, 1.6f, -4});
    e.create_object(root_name);
}

}  // namespace

void register_all(engine::Engine& engine) {
    auto& reg = engine.scenes();
    reg.add("0_MainMenu", 0, [](engine::Engine& e) { bare_scene(e, "MainMenu"); });
    reg.add("1_Levels", 1, [](engine::Engine& e) { bare_scene(e, "Levels"); });
    reg.add("2_GamePlay", 2, [](engine::Engine& e) { bare_scene(e, "GamePlay"); });
}

}  // namespace scenes
