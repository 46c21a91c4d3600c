#pragma once
// Small behaviours that scene objects carry to move, turn or face something,
// with no game logic: spinners, figures that face the player, a follower,
// bars that face the camera, pacing passers-by, objects that remove themselves
// and a sequencer that releases effects at set times. None reports anything.
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/routine.h"

// Spins about one local axis for good: three turns at a time about x or y
// (at fixed speeds), twenty-eight about z at `speed`.
class LoopRotate : public engine::Component {
public:
    enum rotationType { rotate_X = 0, rotate_Y = 1, rotate_Z = 2 };
    rotationType _rotate = rotate_Y;
    float speed = 90;   // degrees per second, about z only

    void start() override;
};

// Turns slowly about the world's up axis, for good.
class Rotation : public engine::Component {
public:
    void start() override;
};

// Faces the player every frame.
class LookAt : public engine::Component {
public:
    engine::Ref<engine::GameObject> Player;
    void start() override;
    void update() override;
};

// Faces the hip bone of its own character (the one it sits in), every frame.
class LookAt_Spine : public engine::Component {
public:
    engine::Ref<engine::GameObject> Player;
    void start() override;
    void update() override;
};

// Turns `player` to face this object every frame.
class lookAtShootAim : public engine::Component {
public:
    engine::Ref<engine::GameObject> player;
    void update() override;
};

// Keeps its object parallel to the screen: forward and up as the camera's.
class billboardBar : public engine::Component {
public:
    engine::Ref<engine::GameObject> m_Camera;
    void start() override;
    void late_update() override;
};

// Walks after the player, asking its path-finding for her place every fifth frame.
class FollowPlayer : public engine::Component {
public:
    int count = 0;
    engine::Ref<engine::GameObject> Player;
    void start() override;
    void update() override;
};

// Removes its object `time` seconds after it starts.
class destroSelf : public engine::Component {
public:
    float time = 6;
    void start() override;

private:
    engine::Routine later();
};

// A passer-by pacing 20 units back and forth along its local z at 1 unit a second.
class Move_People : public engine::Component {
public:
    enum moveType { moveLeft = 0, moveRight = 1 };
    moveType movement = moveLeft;

    void start() override;
    void operations(engine::OperationTable& t) override;
    void move();
    void move_back();

private:
    void leg(bool out);
};

// One timed effect of an EffectController.
struct EffectData {
    float m_fTimeSec = 0;
    engine::Prefab m_goEffect;
    engine::Vec3 m_goPos{0.0f};
    engine::Vec3 m_goRotation{0.0f};
    engine::Vec3 m_goScale{1.0f};
    int m_SortingLayerID = 0;
    int m_SortingOrder = 0;
    bool m_bFoldoutOpen = true, m_bTransformFoldout = true, m_bSortingFoldout = true;
};

// Creates its effects one by one at their times, as its children named by
// their index, and keeps each entry in step with where its child has moved.
class EffectController : public engine::Component {
public:
    std::vector<EffectData> m_kEffectGenList;
    int m_nNowIndex = 0;

    void awake() override;
    void update() override;
    void operations(engine::OperationTable& t) override;
    void GenEffect();
};
