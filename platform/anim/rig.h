#pragma once
// Builds a character's bone objects from a skeleton: one child object per
// bone, named as in the file ("mixamorig:Hips" ...), placed in its rest pose.
// The renderer's skin and the animator then find them by name.
//
//   auto& anims = engine.system<AnimationSystem>();
//   build_rig(player, anims.clips("assets/characters/girl.glb")->skeleton);
//   Animator& a = player.add_component<Animator>();
//   a.clips = anims.clips("assets/characters/clips.glb");
//   a.controller = hero_controller;
#include "platform/anim/clip.h"
#include "platform/core/engine.h"

namespace engine {

// Returns the root bone's object (the hips), or null for an empty skeleton.
GameObject* build_rig(GameObject& character, const Skeleton& skeleton);

}  // namespace engine
