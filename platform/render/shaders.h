#pragma once
// The renderer's shaders, built into the program from shaders/*.glsl (each
// file's text as it stands; the renderer puts the version line and the
// variant's defines ahead of it).
//
// highp throughout: on the software rasteriser it is faster than mediump, and
// phones of this game's class all have it in fragment shaders.
// Light and fog are worked out per vertex (mesh.vert): the software rasteriser
// pays for every instruction at every pixel, and the game's low-poly,
// flat-coloured look loses nothing by it. Only the shadow lookup stays per pixel.

namespace engine::shaders {

extern const char* const mesh_vert;
extern const char* const mesh_frag;
extern const char* const depth_frag;   // the shadow pass writes depth only
extern const char* const depth_copy_vert;   // the still part of the shadow map copied in
extern const char* const depth_copy_frag;
extern const char* const ui_vert;
extern const char* const ui_frag;

}  // namespace engine::shaders
