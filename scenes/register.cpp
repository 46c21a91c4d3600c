#include "scenes/register.h"

#include "actors/kit_steps.h"
#include "flow/feedback.h"
#include "flow/player_settings.h"
#include "platform/core/engine.h"
#include "platform/render/components.h"
#include "scenes/art.h"
#include "scenes/screens.h"

namespace scenes {

engine::GameObject& main_camera(engine::Engine& e) {
    engine::GameObject& camera = e.create_object("Main Camera");
    camera.set_tag("MainCamera");
    camera.transform().set_position({0, 1.6f, -4});
    camera.add_component<engine::Camera>();
    return camera;
}

void register_all(engine::Engine& engine) {
    install_kit_steps(engine);
    feedback::install(engine);
    player_settings::apply(engine);
    auto& reg = engine.scenes();
    reg.add("0_MainMenu", 0, build_main_menu);
    reg.add("1_Levels", 1, build_level_select);
    // A background load of the gameplay scene first draws the pictures it
    // shows, a piece a frame, so its loading bar moves.
    reg.add("2_GamePlay", 2, build_gameplay,
            {[] { art::stories(); }, [] { art::tabs(); }, [] { art::circle(); }, [] { art::rounded(); }});
    register_arena(engine);
}

}  // namespace scenes
