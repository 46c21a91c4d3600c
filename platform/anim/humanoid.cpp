/*
 * Translates between humanoid bone roles and the names of their objects through one table indexed
 * by the enum, and lists the three bones of each limb that two-bone IK bends.
 */
#include "platform/anim/humanoid.h"

#include <array>

namespace engine {

namespace {
// The order must follow HumanBone, whose value is the index: UpperChest is 3 and so reads
// "mixamorig:Spine2". A bone added to the enum needs its name at the same position here.
constexpr std::array<std::string_view, human_bone_count> kNames = {
    "mixamorig:Hips",         "mixamorig:Spine",        "mixamorig:Spine1",      "mixamorig:Spine2",
    "mixamorig:Neck",         "mixamorig:Head",         "mixamorig:LeftShoulder", "mixamorig:LeftArm",
    "mixamorig:LeftForeArm",  "mixamorig:LeftHand",     "mixamorig:RightShoulder", "mixamorig:RightArm",
    "mixamorig:RightForeArm", "mixamorig:RightHand",    "mixamorig:LeftUpLeg",   "mixamorig:LeftLeg",
    "mixamorig:LeftFoot",     "mixamorig:LeftToeBase",  "mixamorig:RightUpLeg",  "mixamorig:RightLeg",
    "mixamorig:RightFoot",    "mixamorig:RightToeBase",
};
}  // namespace

std::string_view human_bone_object_name(HumanBone bone) {
    const auto i = static_cast<std::size_t>(bone);
    // Count, or a value beyond it, gives an empty view instead of reading past the table.
    return i < kNames.size() ? kNames[i] : std::string_view{};
}

std::optional<HumanBone> human_bone_from_object_name(std::string_view name) {
    for (std::size_t i = 0; i < kNames.size(); ++i)
        if (kNames[i] == name) return static_cast<HumanBone>(i);
    return std::nullopt;
}

LimbBones limb_bones(LimbGoal goal) {
    switch (goal) {
        case LimbGoal::LeftHand: return {HumanBone::LeftUpperArm, HumanBone::LeftLowerArm, HumanBone::LeftHand};
        case LimbGoal::RightHand: return {HumanBone::RightUpperArm, HumanBone::RightLowerArm, HumanBone::RightHand};
        case LimbGoal::LeftFoot: return {HumanBone::LeftUpperLeg, HumanBone::LeftLowerLeg, HumanBone::LeftFoot};
        case LimbGoal::RightFoot: return {HumanBone::RightUpperLeg, HumanBone::RightLowerLeg, HumanBone::RightFoot};
    }
    // Reached only by a value outside the enum, which is treated as the left hand.
    return {HumanBone::LeftUpperArm, HumanBone::LeftLowerArm, HumanBone::LeftHand};
}

}  // namespace engine
