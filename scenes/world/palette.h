/*
 * Holds the named colours that the scenery code passes when it adds boxes, cylinders, balls and
 * draped patches. SceneryBatch writes the colour to each vertex it appends and draws with a white
 * material that has vertex colours on, so a change here recolours the pieces that use the name.
 */
#pragma once
// The world's colours: one friendly, sunny low-poly palette (linear 0..1).
#include "platform/core/math.h"

namespace scenes::paint {

using engine::Vec4;
inline constexpr Vec4 brick{0.74f, 0.38f, 0.30f, 1}, brick_dark{0.60f, 0.30f, 0.25f, 1};
inline constexpr Vec4 render_cream{0.95f, 0.88f, 0.72f, 1}, plaster{0.96f, 0.94f, 0.88f, 1};
inline constexpr Vec4 roof_red{0.62f, 0.27f, 0.24f, 1}, roof_grey{0.42f, 0.44f, 0.50f, 1};
// school.cpp has functions called window and hedge too, so there these colours are reached through
// the paint namespace.
inline constexpr Vec4 window{0.55f, 0.78f, 0.95f, 1}, window_warm{1.0f, 0.92f, 0.65f, 1};
inline constexpr Vec4 frame_white{0.97f, 0.97f, 0.95f, 1};
inline constexpr Vec4 door_blue{0.25f, 0.45f, 0.75f, 1}, door_green{0.2f, 0.55f, 0.4f, 1}, door_red{0.75f, 0.25f, 0.25f, 1};
inline constexpr Vec4 asphalt{0.30f, 0.31f, 0.34f, 1}, yard_tarmac{0.42f, 0.42f, 0.45f, 1};
inline constexpr Vec4 pavement{0.70f, 0.69f, 0.66f, 1}, kerb{0.82f, 0.81f, 0.78f, 1};
inline constexpr Vec4 line_white{0.95f, 0.95f, 0.92f, 1}, line_yellow{0.98f, 0.82f, 0.25f, 1};
inline constexpr Vec4 court_blue{0.30f, 0.50f, 0.70f, 1}, court_green{0.30f, 0.58f, 0.42f, 1};
inline constexpr Vec4 fence_green{0.18f, 0.42f, 0.30f, 1}, metal{0.55f, 0.57f, 0.60f, 1};
inline constexpr Vec4 wood{0.66f, 0.46f, 0.28f, 1}, wood_light{0.85f, 0.68f, 0.45f, 1};
// Scaling a colour scales its alpha as well, so the corridor chequer uses tile * 0.88 and adds
// 0.12 to bring alpha back to 1.
inline constexpr Vec4 gym_floor{0.88f, 0.70f, 0.46f, 1}, tile{0.80f, 0.84f, 0.86f, 1};
inline constexpr Vec4 ceiling{0.97f, 0.97f, 0.96f, 1}, lamp{1.0f, 0.98f, 0.90f, 1};
inline constexpr Vec4 locker_blue{0.30f, 0.55f, 0.80f, 1}, locker_teal{0.25f, 0.65f, 0.62f, 1};
inline constexpr Vec4 cork{0.78f, 0.60f, 0.40f, 1}, board_green{0.16f, 0.32f, 0.25f, 1};
inline constexpr Vec4 mat_blue{0.20f, 0.35f, 0.75f, 1}, mat_red{0.80f, 0.25f, 0.25f, 1};
inline constexpr Vec4 bark{0.45f, 0.31f, 0.20f, 1}, leaves{0.30f, 0.58f, 0.28f, 1}, leaves_light{0.45f, 0.68f, 0.30f, 1};
inline constexpr Vec4 hedge{0.22f, 0.48f, 0.25f, 1}, dark{0.12f, 0.12f, 0.14f, 1};
inline constexpr Vec4 paper_yellow{0.98f, 0.90f, 0.45f, 1}, paper_pink{0.95f, 0.60f, 0.70f, 1};

}  // namespace scenes::paint
