#pragma once
// The humanoid bones every character of the game has, and the names of their
// objects. All characters share one skeleton, so code reaches a bone by its
// role (the right hand) and never by a model's node name.
#include <optional>
#include <string_view>

namespace engine {

enum class HumanBone {
    Hips,
    Spine,
    Chest,
    UpperChest,
    Neck,
    Head,
    LeftShoulder,
    LeftUpperArm,
    LeftLowerArm,
    LeftHand,
    RightShoulder,
    RightUpperArm,
    RightLowerArm,
    RightHand,
    LeftUpperLeg,
    LeftLowerLeg,
    LeftFoot,
    LeftToes,
    RightUpperLeg,
    RightLowerLeg,
    RightFoot,
    RightToes,
    Count,
};

inline constexpr int human_bone_count = static_cast<int>(HumanBone::Count);

// "mixamorig:Hips", "mixamorig:LeftForeArm" ...: the bone objects' names.
std::string_view human_bone_object_name(HumanBone bone);
std::optional<HumanBone> human_bone_from_object_name(std::string_view name);

// The limbs a two-bone solver bends: upper, lower and end bone.
enum class LimbGoal { LeftHand, RightHand, LeftFoot, RightFoot };
struct LimbBones {
    HumanBone upper, lower, end;
};
LimbBones limb_bones(LimbGoal goal);

}  // namespace engine
