#pragma once
// Turns the shared gameplay scene into one level: clears the per-level play
// state when the scene is created, switches on the current level's root and
// puts the player at its start. Keeps level 7's two counters on screen.
#include <vector>

#include "platform/core/engine.h"

namespace engine::ui {
class Text;
}

class GameController : public engine::Component {
public:
    std::vector<engine::Ref<engine::GameObject>> LPlay;   // level roots, entry n-1 for level n
    engine::Ref<engine::GameObject> player;
    std::vector<engine::Ref<engine::ui::Text>> texts;     // level 7: enemies hit, bystanders hit
    static inline engine::Ref<GameController> Static;

    struct Placement {
        float x, y, z, heading;
    };
    // Where each level starts the player (local position) and which way she faces.
    static const Placement kStart[10];

    GameController() { set_execution_order(-40); }

    void awake() override;
    void start() override;
    void update() override;
    void on_destroy() override;
    void operations(engine::OperationTable& t) override;

    void move_player(engine::GameObject* name, float pos_x, float pos_y, float pos_z, float rot_x, float rot_y,
                     float rot_z);
    void startFade();
    void intialization();
    void activeLevels();

private:
    int current_level() const;
};
