/*
 * Tests the glTF loader from raw bytes to objects in an engine. A small writer builds a skinned
 * triangle as a .glb in memory, and its numbers are chosen so that the change of axes can be
 * followed by hand through nodes, mesh, skin and material. The same bytes, cut short or with a
 * wrong index, serve as bad input next to files on disk. A recording log goes into each load,
 * because a refusal must show as a null model together with one error. A shipped character is then
 * checked for its own axes and its coarser mesh.
 */
#include "platform/render/model.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/render/assets.h"
#include "platform/render/components.h"
#include "platform/services/services.h"

using namespace engine;

namespace {

// A tiny skinned model, written the way an exporter writes a .glb: one
// triangle skinned to two bones named like a character's, a material, and
// the bones' inverse bind matrices.
struct Glb {
    std::vector<std::uint8_t> bin;

    // Appends the raw bytes of the values and returns where they begin, for use as a byteOffset.
    // The padding keeps the next array on a 4-byte boundary and is not part of the array's length:
    // the three 16-bit indices are 6 bytes long but take up 8.
    template <class T>
    std::size_t put(const std::vector<T>& values) {
        const std::size_t at = bin.size();
        const auto* p = reinterpret_cast<const std::uint8_t*>(values.data());
        bin.insert(bin.end(), p, p + values.size() * sizeof(T));
        while (bin.size() % 4) bin.push_back(0);
        return at;
    }

    // Wraps the two parts in the binary glTF container: a 12-byte header, then each chunk after 8
    // bytes of length and type. Padding comes first because the lengths count it. The JSON is
    // padded with spaces, which a parser skips, and the binary part with zeros.
    static std::vector<std::uint8_t> pack(std::string json, std::vector<std::uint8_t> bin) {
        while (json.size() % 4) json += ' ';
        while (bin.size() % 4) bin.push_back(0);
        std::vector<std::uint8_t> out;
        // Writes the low byte first whatever the machine's own order, so 0x46546C67 comes out as
        // 67 6C 54 46, the letters glTF.
        auto u32 = [&](std::uint32_t v) {
            for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        };
        const auto total = static_cast<std::uint32_t>(12 + 8 + json.size() + 8 + bin.size());
        u32(0x46546C67);   // "glTF"
        u32(2);
        u32(total);
        u32(static_cast<std::uint32_t>(json.size()));
        u32(0x4E4F534A);   // "JSON"
        out.insert(out.end(), json.begin(), json.end());
        u32(static_cast<std::uint32_t>(bin.size()));
        u32(0x004E4942);   // "BIN"
        out.insert(out.end(), bin.begin(), bin.end());
        return out;
    }
};

// The default of 4 names the accessor that holds the indices. The accessors run from 0 to 5, so a
// number such as 42 makes a file whose container is sound but whose mesh points at nothing.
std::vector<std::uint8_t> skinned_triangle(int index_accessor = 4) {
    Glb g;
    // The six arrays are put in the order of the buffer views and accessors in the JSON below. A
    // change in an array's length must be carried into the byte lengths and counts there.
    const auto pos = g.put(std::vector<float>{0, 0, 0, 1, 0, 0, 0, 1, 0});
    const auto nrm = g.put(std::vector<float>{0, 0, 1, 0, 0, 1, 0, 0, 1});
    // Four joints and four weights for each vertex: the first follows joint 0, the second joint 1,
    // and the third takes half from each. Joint numbers index the skin's list, where 0 is node 1
    // and 1 is node 2.
    const auto jnt = g.put(std::vector<std::uint16_t>{0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0});
    const auto wgt = g.put(std::vector<float>{1, 0, 0, 0, 1, 0, 0, 0, 0.5f, 0.5f, 0, 0});
    const auto idx = g.put(std::vector<std::uint16_t>{0, 1, 2});
    // Two 4x4 matrices in a row. Steps of 5 hit the diagonal (0, 5, 10, 15), which makes both the
    // identity; element 12 is the x translation, as columns are stored one after another.
    std::vector<float> ibm(32, 0.0f);
    for (int m = 0; m < 2; ++m)
        for (int d = 0; d < 4; ++d) ibm[static_cast<std::size_t>(m * 16 + d * 5)] = 1;
    ibm[12] = -1;   // bone 0 at x = 1: its inverse moves -1
    const auto inv = g.put(ibm);
    auto view = [](std::size_t offset, std::size_t length) {
        return "{\"buffer\":0,\"byteOffset\":" + std::to_string(offset) + ",\"byteLength\":" + std::to_string(length) + "}";
    };
    // Body and Hips are the scene's roots and Spine is a child of Hips. Spine's rotation is x, y,
    // z, w, a quarter turn about y, so a loader that mistakes the order or the mirroring gives a
    // different direction.
    const std::string json = R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0,1]}],
      "nodes":[{"name":"Body","mesh":0,"skin":0},
               {"name":"mixamorig:Hips","translation":[1,0,0],"children":[2]},
               {"name":"mixamorig:Spine","translation":[0,1,0],"rotation":[0,0.7071068,0,0.7071068]}],
      "skins":[{"joints":[1,2],"inverseBindMatrices":5}],
      "materials":[{"name":"Skin","doubleSided":true,"pbrMetallicRoughness":{"baseColorFactor":[0.5,0.25,1,1]}}],
      "meshes":[{"name":"BodyMesh","primitives":[{"attributes":{"POSITION":0,"NORMAL":1,"JOINTS_0":2,"WEIGHTS_0":3},
                 "indices":)" + std::to_string(index_accessor) + R"(,"material":0}]}],
      "accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3","min":[0,0,0],"max":[1,1,0]},
                   {"bufferView":1,"componentType":5126,"count":3,"type":"VEC3"},
                   {"bufferView":2,"componentType":5123,"count":3,"type":"VEC4"},
                   {"bufferView":3,"componentType":5126,"count":3,"type":"VEC4"},
                   {"bufferView":4,"componentType":5123,"count":3,"type":"SCALAR"},
                   {"bufferView":5,"componentType":5126,"count":2,"type":"MAT4"}],
      "bufferViews":[)" + view(pos, 36) + "," + view(nrm, 36) + "," + view(jnt, 24) + "," + view(wgt, 48) + "," + view(idx, 6) +
                             "," + view(inv, 128) + R"(],
      "buffers":[{"byteLength":)" + std::to_string(g.bin.size()) + "}]}";
    return Glb::pack(json, g.bin);
}

// The name given here is what the tests look for later, both on the root object and in the error
// messages.
std::shared_ptr<const Model> load(const std::vector<std::uint8_t>& bytes, RecordingLog& log) {
    return load_model_from_memory(bytes.data(), bytes.size(), "Hero", log);
}

}  // namespace

// glTF's right-handed axes become ours: x mirrored, turns mirrored, and the
// triangles turned back so that their front still faces out.
TEST(GltfModel, LoadsNodesMeshSkinAndMaterialInOurAxes) {
    RecordingLog log;
    const auto model = load(skinned_triangle(), log);
    ASSERT_TRUE(model) << (log.entries().empty() ? "" : log.entries()[0].text);
    ASSERT_EQ(model->nodes.size(), 3u);
    EXPECT_EQ(model->roots, (std::vector<int>{0, 1}));
    const int hips = model->find_node("mixamorig:Hips"), spine = model->find_node("mixamorig:Spine");
    ASSERT_GE(hips, 0);
    ASSERT_GE(spine, 0);
    EXPECT_EQ(model->nodes[static_cast<std::size_t>(spine)].parent, hips);
    // The file has the hips at x = 1. Mirroring x takes them to -1 and, further down, takes the
    // inverse bind's translation from -1 to 1, so that the two still cancel.
    EXPECT_FLOAT_EQ(model->nodes[static_cast<std::size_t>(hips)].position.x, -1.0f);
    const Vec3 turned = model->nodes[static_cast<std::size_t>(spine)].rotation * vec3_forward;
    EXPECT_NEAR(turned.x, -1.0f, 1e-4f) << "a quarter turn toward glTF's +x is toward our -x";

    const Mesh& mesh = *model->meshes.at(0).mesh;
    ASSERT_TRUE(mesh.skinned());
    EXPECT_FLOAT_EQ(mesh.positions[1].x, -1.0f);
    // Mirrored, the corners are (0,0,0), (-1,0,0) and (0,1,0). Taken in the file's order their
    // cross product points to -z, against the normal of +z, so the loader has to reverse the index
    // order. The vertices keep their places, which the joint and weight checks below rely on.
    const Vec3 face = glm::cross(mesh.positions[mesh.indices[1]] - mesh.positions[mesh.indices[0]],
                                 mesh.positions[mesh.indices[2]] - mesh.positions[mesh.indices[0]]);
    EXPECT_GT(glm::dot(face, mesh.normals[0]), 0.0f) << "front faces agree with the normals";
    EXPECT_EQ(mesh.joints[1].x, 1);
    EXPECT_FLOAT_EQ(mesh.weights[2].y, 0.5f);

    const Material& mat = *model->meshes[0].materials.at(0);
    EXPECT_TRUE(mat.double_sided);
    // 0.5 raised to 1/2.2 is 0.7297. The piecewise sRGB curve would give about 0.735, which is
    // outside the tolerance.
    EXPECT_NEAR(mat.color.x, 0.7297f, 1e-3f) << "linear 0.5 shown as it looked in the tool";
    ASSERT_EQ(model->skins.size(), 1u);
    EXPECT_FLOAT_EQ(model->skins[0].inverse_bind[0][3][0], 1.0f) << "the inverse bind is mirrored too";
    EXPECT_EQ(log.entries().size(), 0u);
}

TEST(GltfModel, InstantiatesObjectsNamedAfterNodesWithBonesBound) {
    RecordingServices services;
    Engine engine(services.view());
    const auto model = load(skinned_triangle(), services.log);
    ASSERT_TRUE(model);
    GameObject& root = instantiate_model(engine, *model);
    EXPECT_EQ(root.name(), "Hero");
    // Spine sits below Hips and not directly under the root, so the search has to go down the
    // whole tree.
    Transform* spine = root.transform().find_deep("mixamorig:Spine");
    ASSERT_TRUE(spine);
    EXPECT_EQ(spine->parent()->game_object().name(), "mixamorig:Hips");
    GameObject* body = root.find_child("Body");
    ASSERT_TRUE(body);
    auto* skin = body->get_component<SkinnedMeshRenderer>();
    ASSERT_TRUE(skin);
    ASSERT_EQ(skin->bones.size(), 2u);
    // The bones follow the order of the skin's joint list, not of the nodes, because the vertices'
    // joint numbers index that list.
    EXPECT_EQ(skin->bones[1].get(), &spine->game_object());
    // In the bind pose every bone's matrix times its inverse bind is the identity.
    std::vector<Mat4> bones;
    skin->bone_matrices(bones);
    // Bone 0 stands at x = -1 and its inverse bind moves by 1, so the translation left over is 0.
    EXPECT_NEAR(bones[0][3][0], 0.0f, 1e-5f);
    // The renderer must be registered as soon as the model is instantiated, since no step has run
    // here.
    EXPECT_EQ(engine.system<RenderWorld>().skinned().size(), 1u);
}

// Bad files are authoring faults: one error naming the model, no model, no crash.
TEST(GltfModel, BrokenFilesLogOneErrorEach) {
    std::vector<std::uint8_t> truncated = skinned_triangle();
    // Half the bytes remain, but the header still states the full length, so the loader has to
    // compare that with what it was given.
    truncated.resize(truncated.size() / 2);
    std::vector<std::uint8_t> garbage(64, 0x5A);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"garbage", garbage},
        {"cut short", truncated},
        {"index accessor missing", skinned_triangle(42)},
        {"json without buffers", std::vector<std::uint8_t>({'{', '}'})},
    };
    // Names of files outside the model are never read: a folder, a device
    // that never ends, a file of the system.
    for (const char* uri : {"/", "/dev/zero", "/etc/passwd", "../../settings.db"}) {
        SCOPED_TRACE(uri);
        // The JSON goes in bare, without the .glb container, and asks for 4 bytes from a path
        // outside the model.
        const std::string json = std::string(R"({"asset":{"version":"2.0"},"buffers":[{"byteLength":4,"uri":")") + uri +
                                 R"("}]})";
        RecordingLog log;
        EXPECT_FALSE(load(std::vector<std::uint8_t>(json.begin(), json.end()), log));
        EXPECT_EQ(log.count(LogLevel::Error, "Hero"), 1u);
    }
    for (const Case& c : cases) {
        // A fresh log for each case keeps the count of one error tied to that case.
        RecordingLog log;
        EXPECT_FALSE(load(c.bytes, log)) << c.name;
        EXPECT_EQ(log.count(LogLevel::Error, "Hero"), 1u) << c.name;
    }
    RecordingLog log;
    EXPECT_FALSE(load_model("/no/such/model.glb", log));
    // Loading by path has a failure of its own before any parsing, told apart by its text.
    EXPECT_EQ(log.count(LogLevel::Error, "cannot open"), 1u);
}

// The fuzz target's seeds, among them what it once found (a picture whose
// view runs past its buffer, a negative joint index): each loads or is
// refused with one error, under the sanitizers.
TEST(GltfModel, FuzzSeedsLoadOrLogOneError) {
    int files = 0;
    // MODEL_CORPUS_DIR has to come from the build as a string. The folder is walked as it stands,
    // so a new seed is tested without a change here.
    for (const auto& entry : std::filesystem::directory_iterator(MODEL_CORPUS_DIR)) {
        SCOPED_TRACE(entry.path().filename().string());
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        RecordingLog log;
        const auto model = load(bytes, log);
        // Ties the outcome to the log: a model means no errors and a refusal means one. Either
        // passes for an unknown seed, so the two files that must be refused are named separately
        // below.
        EXPECT_EQ(log.count(LogLevel::Error), model ? 0u : 1u);
        ++files;
    }
    EXPECT_GT(files, 0) << "no seeds in " << MODEL_CORPUS_DIR;
    for (const char* refused : {"image_view_past_buffer.glb", "negative_joint.glb"}) {
        SCOPED_TRACE(refused);
        const std::filesystem::path file = std::filesystem::path(MODEL_CORPUS_DIR) / refused;
        RecordingLog log;
        EXPECT_FALSE(load_model(file.string(), log));
        EXPECT_EQ(log.count(LogLevel::Error), 1u);
    }
}

// The game's own characters are written in our axes: read as they are, their
// triangles face out and their colours come from the vertices.
TEST(GltfModel, ShippedCharacterReadsInOurAxes) {
    RecordingLog log;
    const auto model = load_model(asset_path("characters/girl.glb"), log);
    ASSERT_TRUE(model) << (log.entries().empty() ? "" : log.entries()[0].text);
    ASSERT_GE(model->find_node("mixamorig:Hips"), 0);
    ASSERT_FALSE(model->meshes.empty());
    const Mesh& m = *model->meshes[0].mesh;
    ASSERT_TRUE(m.skinned());
    EXPECT_TRUE(model->meshes[0].materials.at(0)->vertex_colors);
    std::size_t agree = 0;
    for (std::size_t i = 0; i + 2 < m.indices.size(); i += 3) {
        const Vec3 a = m.positions[m.indices[i]], b = m.positions[m.indices[i + 1]], c = m.positions[m.indices[i + 2]];
        // The corner normals are summed because a smooth surface's normal at one corner may lean
        // away from the flat face. The sign alone matters, so neither vector is normalised.
        if (glm::dot(glm::cross(b - a, c - a), m.normals[m.indices[i]] + m.normals[m.indices[i + 1]] + m.normals[m.indices[i + 2]]) > 0) ++agree;
    }
    // Asks for more than 95 in 100 triangles, not all of them: with 3000 indices, or 1000
    // triangles, at least 951 must agree.
    EXPECT_GT(agree, m.indices.size() / 3 * 95 / 100) << "front faces agree with the normals";
    EXPECT_GT(m.bounds.size().y, 1.2f) << "a standing girl, feet to head";

    // Her far cut comes with the body: on the same bones, about as big, in
    // far fewer triangles.
    ASSERT_TRUE(m.coarse);
    const Mesh& far = *m.coarse;
    ASSERT_TRUE(far.skinned());
    // The far cut must have less than two thirds of the indices: for 3000, fewer than 2000.
    EXPECT_LT(far.indices.size() * 3, m.indices.size() * 2);
    EXPECT_LT(glm::length(far.bounds.min - m.bounds.min) + glm::length(far.bounds.max - m.bounds.max), 0.05f);
    // Finds the highest joint number among the first two influences of the vertices in each mesh.
    // Equal maxima show that the far cut reaches as far into the skin's joint list as the body
    // does, so one set of bone matrices can serve both.
    std::uint16_t most = 0, most_far = 0;
    for (const auto& j : m.joints) most = std::max({most, j.x, j.y});
    for (const auto& j : far.joints) most_far = std::max({most_far, j.x, j.y});
    EXPECT_EQ(most_far, most) << "the same bones";
}
