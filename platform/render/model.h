#pragma once
// Models from glTF 2.0 files (.glb or .gltf with embedded buffers): meshes,
// materials, textures, skins and the node tree, and the step that turns a
// model into scene objects named after its nodes (a character's bones keep
// names like "mixamorig:Hips", so animation binds to them by name).
//
// glTF is right-handed with -x to a model's right; this game is left-handed
// with +x right. Loading a standard file (one from a modelling tool) mirrors
// x, so a model that faces +z in its file faces +z here, and takes its linear
// colours to display space. Files from the game's own generators
// (tools/content, asset.generator "School Hero ...") are written in our axes
// and display colours and are read as they are, as the animation clips are.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/render/material.h"
#include "platform/render/mesh.h"

namespace engine {

namespace gltf {
inline Vec3 to_engine(Vec3 p) { return {-p.x, p.y, p.z}; }
inline Quat to_engine(Quat q) { return Quat(q.w, q.x, -q.y, -q.z); }
Mat4 to_engine(const Mat4& m);
}  // namespace gltf

struct ModelNode {
    std::string name;
    int parent = -1;
    std::vector<int> children;
    Vec3 position{0.0f};
    Quat rotation = quat_identity();
    Vec3 scale{1.0f};
    int mesh = -1;   // into Model::meshes
    int skin = -1;   // into Model::skins
};

// One glTF mesh: its primitives are the submeshes, each with its material.
struct ModelMesh {
    std::shared_ptr<Mesh> mesh;
    std::vector<std::shared_ptr<Material>> materials;
};

struct ModelSkin {
    std::string name;
    std::vector<int> joints;         // node indices; a vertex's joint k is joints[k]
    std::vector<Mat4> inverse_bind;  // one per joint
};

struct Model {
    std::string name;
    std::vector<ModelNode> nodes;
    std::vector<int> roots;
    std::vector<ModelMesh> meshes;
    std::vector<ModelSkin> skins;
    std::vector<std::shared_ptr<Texture>> textures;

    // Node index by name, -1 when absent.
    int find_node(const std::string& name) const;
};

// Auto: by the file's generator, as above.
enum class ModelAxes { Auto, Gltf, Engine };

// Null (and one error in `log`) when the file is missing or not glTF.
std::shared_ptr<const Model> load_model(const std::string& path, Log& log, ModelAxes axes = ModelAxes::Auto);
// The bytes of a .glb, or of a .gltf whose buffers are embedded; `name` is for messages.
std::shared_ptr<const Model> load_model_from_memory(const std::uint8_t* data, std::size_t size, std::string name,
                                                    Log& log, ModelAxes axes = ModelAxes::Auto);

// Builds the model's node tree as objects under one new object named after
// the model: mesh nodes get a MeshRenderer, skinned ones a SkinnedMeshRenderer
// bound to the joint objects.
GameObject& instantiate_model(Engine& engine, const Model& model, Transform* parent = nullptr);

// Dresses a character whose bones already exist (the animation rig builds
// them): one child object per mesh node of the model, skinned meshes bound to
// the character's bones by name. A bone the character lacks logs one error and
// that part keeps its rest pose. Returns how many meshes were attached.
std::size_t attach_skins(GameObject& character, const Model& model, Log& log);

}  // namespace engine
