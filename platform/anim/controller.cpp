/*
 * Builds the authored description of an animator: each call appends a layer, state or transition,
 * or fills in a state's blend tree, and returns a reference so that further settings can be
 * chained. Names are stored as given, without checking that they exist or are unique. The mask
 * helpers turn lists of humanoid bones into the object names a layer mask holds.
 */
#include "platform/anim/controller.h"

namespace engine {

// Replaces the children of an earlier blend tree on this state.
StateDef& StateDef::blend_1d(std::string parameter, std::vector<BlendChild> children) {
    blend_tree.kind = BlendTreeDef::Kind::OneD;
    blend_tree.parameter_x = std::move(parameter);
    blend_tree.children = std::move(children);
    return *this;
}

StateDef& StateDef::blend_2d(std::string parameter_x, std::string parameter_y, std::vector<BlendChild> children) {
    blend_tree.kind = BlendTreeDef::Kind::TwoD;
    blend_tree.parameter_x = std::move(parameter_x);
    blend_tree.parameter_y = std::move(parameter_y);
    blend_tree.children = std::move(children);
    return *this;
}

StateDef& LayerDef::add_state(std::string state_name, std::string clip) {
    StateDef s;
    s.name = std::move(state_name);
    s.clip = std::move(clip);
    states.push_back(std::move(s));
    return states.back();
}

// Neither name is looked up here, so a transition can be written before the states it refers to.
TransitionDef& LayerDef::add_transition(std::string from, std::string to) {
    TransitionDef t;
    t.from = std::move(from);
    t.to = std::move(to);
    transitions.push_back(std::move(t));
    return transitions.back();
}

// The empty source name is what marks a transition as leaving from any state.
TransitionDef& LayerDef::add_any_state_transition(std::string to) { return add_transition({}, std::move(to)); }

// Order matters: the first layer added becomes the base, and evaluate blends later ones over the
// result so far.
LayerDef& AnimatorController::add_layer(std::string name, float weight, std::vector<std::string> mask) {
    LayerDef l;
    l.name = std::move(name);
    l.default_weight = weight;
    l.mask = std::move(mask);
    layers.push_back(std::move(l));
    return layers.back();
}

// An empty list gives an empty mask, which means every bone rather than none.
std::vector<std::string> mask_of(std::initializer_list<HumanBone> bones) {
    std::vector<std::string> out;
    for (HumanBone b : bones) out.emplace_back(human_bone_object_name(b));
    return out;
}

std::vector<std::string> mask_arms() {
    using B = HumanBone;
    return mask_of({B::LeftShoulder, B::LeftUpperArm, B::LeftLowerArm, B::LeftHand, B::RightShoulder,
                    B::RightUpperArm, B::RightLowerArm, B::RightHand});
}

std::vector<std::string> mask_upper_body() {
    using B = HumanBone;
    return mask_of({B::Spine, B::Chest, B::UpperChest, B::Neck, B::Head, B::LeftShoulder, B::LeftUpperArm,
                    B::LeftLowerArm, B::LeftHand, B::RightShoulder, B::RightUpperArm, B::RightLowerArm,
                    B::RightHand});
}

}  // namespace engine
