#pragma once
// The places of the map (docs/world.md): the school's rooms and doors, the
// gates, and where each level's course runs. Level files and tests place
// their objects by these names rather than by numbers of their own.
#include <array>

#include "platform/core/math.h"

namespace scenes::place {

using engine::Vec3;

struct Area {
    float x0, x1, z0, z1;
};

inline constexpr float kSchoolFloor = -8.32f;
inline constexpr Area kMain{-100, -64, -40, -18};        // outer walls of the main building
inline constexpr float kCorridorSouth = -24;              // the wall between the corridor and the rooms
inline constexpr Area kCorridor{-99.7f, -64.3f, -24, -18.3f};
inline constexpr Area kClass{-90, -74, -39.7f, -24};
inline constexpr float kClassDoorX0 = -84.5f, kClassDoorX1 = -80.5f;
inline constexpr Vec3 kClassEntrance{-82.5f, -7.3f, -25.3f};   // the "class" trigger's centre
inline constexpr Vec3 kClassEntranceSize{4, 2, 1.2f};
inline constexpr Vec3 kClassRoom{-82, -8.3f, -30};          // the ClassRoom object
inline constexpr float kFrontDoorZ = -21.2f;
inline constexpr Area kGym{-100, -76, -8, 14};
inline constexpr float kGymDoorZ = 3;
inline constexpr Area kGrounds{-104, -8, -47, 48};          // the fence
inline constexpr Vec3 kNorthGate{-73.4f, -8.32f, 48};
inline constexpr Vec3 kSouthGate{-27.6f, -6.342f, -47};
inline constexpr Vec3 kEastGate{-8, -6.86f, -5};

// One way through a door: where its trigger is and where it puts her.
struct Door {
    const char* name;
    int type;   // TransformType
    Vec3 trigger, arrival;
    int from, to;   // areas: 0 the grounds, 1 the corridor, 2 the gym
};
inline constexpr std::array<Door, 4> kDoors{{
    {"FrontDoorIn", 0, {-62.6f, -8.32f, -21.2f}, {-67.5f, -8.32f, -21.2f}, 0, 1},
    {"FrontDoorOut", 1, {-65.4f, -8.32f, -21.2f}, {-60.5f, -8.32f, -21.2f}, 1, 0},
    {"GymDoorIn", 2, {-74.6f, -8.32f, 3}, {-79.5f, -8.32f, 3}, 0, 2},
    {"GymDoorOut", 3, {-77.4f, -8.32f, 3}, {-72.5f, -8.32f, 3}, 2, 0},
}};

// Where the levels' courses run.
inline constexpr std::array<Vec3, 5> kTrainingPoints{{
    {-21.6f, -6.86f, -14}, {-30, -6.86f, -22}, {-40, -6.86f, -12}, {-36, -6.86f, 6}, {-20, -6.86f, 18},
}};
inline constexpr Vec3 kHomework{-32, -6.342f, -63.5f};        // on the hero's garden path
inline constexpr Vec3 kMumAtDoor{-34.25f, -6.342f, -64.5f};   // on her door step, outside the front wall
inline constexpr Vec3 kHomeworkDelivery{-28, -6.86f, -27};    // the teacher in the yard
inline constexpr std::array<Vec3, 4> kEscortStops{{
    {-68, -8.32f, 22}, {-62, -8.32f, 0}, {-40, -6.86f, -18}, {-27.6f, -6.342f, -44},
}};
inline constexpr Vec3 kEscortGoal{-18, -6.342f, -64.5f};     // Tom's front door
inline constexpr Area kFightYard{-2, 16, -140, -110};
inline constexpr Area kSlingshotTargets{-60, -40, -74, -62};
inline constexpr Area kBatGround{20, 42, -94, -60};

// The world's bounds: nobody goes past them.
inline constexpr Vec3 kBoundsMin{-112, -20, -142}, kBoundsMax{46, 60, 52};
// How far in from the bounds the edge hedges reach: the edge is solid from there.
inline constexpr float kEdgeHedgeReach = 1.7f;

}  // namespace scenes::place
