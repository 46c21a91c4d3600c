#pragma once
// Something the hero can shoot at, with a bar for its health: each bullet
// takes 0.13 of the bar, so eight empty it.
#include "platform/core/engine.h"
#include "platform/ui/ui.h"

class CollisionScript : public engine::Component {
public:
    engine::Ref<engine::ui::Image> filling;

    void on_collision_enter(const engine::Collision& collision) override;
    void getDamage();
    float getHealth() const;
};
