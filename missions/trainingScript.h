#pragma once
// One point of the training course of level 1. Every point holds the same
// list of five; reaching them one after another reveals the controls group by
// group, shows the two hand hints and finally wins. All the
// points share the play state's trainingCounter, so what a point does depends
// on how many have been reached, not on which one it is.
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/routine.h"

namespace engine::ui {
class Text;
}

class trainingScript : public engine::Component {
public:
    using ObjectRef = engine::Ref<engine::GameObject>;

    std::vector<ObjectRef> points;     // the five points, in the order they are walked
    std::vector<ObjectRef> handAnim;   // 0: at the first start, 1: after the second point
    ObjectRef cameraRig;               // carries the third-person camera
    bool once = false;

    // The line that tells a new player where to go next: entry k is shown once
    // k points have been reached (entry 0 comes with the scene).
    engine::Ref<engine::ui::Text> objective;
    std::vector<std::string> objectiveLines;

    void start() override;
    void on_trigger_enter(engine::Collider& other) override;
    void operations(engine::OperationTable& t) override;

    void setAnimFalse();

private:
    engine::Routine reach();
    void set_camera_lock(bool on);
    void show_objective(int reached);
};
