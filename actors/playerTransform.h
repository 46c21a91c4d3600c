#pragma once
// A door between two areas of the school: while the hero stands in its
// trigger volume the door button shows; pressing it (or the door key) fades
// the screen, switches the areas and puts her at the arrival point, with the
// camera snapped behind her. One door is one direction of one passage; for a
// second after a move no door answers.
//
// The door key is G (gamepad Back, on-screen "Door"), not T: T locks on to
// an enemy, and a door next to a fight must not steal it.
#include <cstdint>
#include <vector>

#include "platform/core/engine.h"
#include "platform/kit/input_binding.h"

enum class TransformType : std::int32_t {
    SchoolToCorridor = 0,
    CorridorToSchool = 1,
    SchoolToGym = 2,
    GymToSchool = 3,
    CorridorToClass = 4,
    ClassToCorridor = 5,
    CorridorToLab = 6,
    LabToCorridor = 7,
};

class playerTransform : public engine::Component {
public:
    TransformType collider = TransformType::SchoolToCorridor;
    std::vector<engine::Ref<engine::GameObject>> Enviromnment;   // 0: the area left, 1: the area entered
    engine::Ref<engine::GameObject> transformPositions;           // the arrival point
    engine::Ref<engine::GameObject> player;
    engine::Ref<engine::GameObject> door;     // the door button, shown while she is inside
    engine::Ref<engine::GameObject> levels;   // hidden on leaving the grounds in the outdoor levels
    bool isCollide = false;
    bool setToTransform = false;
    engine::InputBinding doorInput{"G", "Back", "Door"};

    void awake() override;
    void start() override;
    void update() override;
    void on_disable() override;
    void on_trigger_stay(engine::Collider& other) override;
    void on_trigger_exit(engine::Collider& other) override;
    void operations(engine::OperationTable& t) override;

    void doorOpen();
    void playerTransformation();
    void resetToTransform();

private:
    // The second after a move holds every door, not only the one used: she
    // arrives next to the way back, and a quick second press must not bounce her.
    static bool any_door_moving();
    static inline std::vector<engine::Ref<playerTransform>> doors_;
    void request();
    bool is_player(engine::Collider& other) const;
};
