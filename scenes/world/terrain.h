#pragma once
// The hillside the town stands on: flat pads where the levels play, joined by
// smooth slopes. The table of pads is the map's heights (docs/world.md).
#include <array>
#include <span>

#include "platform/core/engine.h"
#include "platform/core/math.h"

namespace scenes {

struct WorldBuild;

struct Pad {
    const char* name;
    float x0, x1, z0, z1;
    float y;
};

inline constexpr std::array<Pad, 7> kPads{{
    {"school terrace", -110, -56, -46, 50, -8.32f},
    {"yard", -48, -10, -30, 36, -6.86f},
    {"high street south gate", -38, -12, -74, -38, -6.342f},
    {"hill street", -66, -44, -104, -62, -5.1f},
    {"station road", -2, 11.9f, -90, -72, -8.12f},
    {"old car park", 17.9f, 44, -96, -58, -9.795f},
    {"fight yard", -2, 16, -140, -110, -5.974f},
}};

// The smooth surface the ground's grid samples.
float hillside(float x, float z);
// The lowest ground under a footprint: where a building's walls start.
float footing(float x0, float x1, float z0, float z1);

// The walkable ground: its collider and navigation.
void build_terrain(WorldBuild& w);
// Once the outdoor paving is laid: the edges of the holes the drawn ground
// has under it, added to the paving.
void edge_paving(WorldBuild& w);
// The drawn ground and the hills beyond the bounds. Under `outdoors` (the
// area with the paving) the ground leaves out what the paving hides; under
// each of `indoors` (the areas that switch the paving off) it is whole.
void draw_ground(WorldBuild& w, engine::GameObject& outdoors, std::span<engine::GameObject* const> indoors);

}  // namespace scenes
