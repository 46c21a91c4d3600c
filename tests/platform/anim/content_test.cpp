// The generated character files: what they hold, how they bind, and that each
// clip looks like its name once it plays on a rig.
#include <tiny_gltf.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <set>

#include "anim_fixture.h"

using namespace engine;
using namespace animtest;

namespace {

// Three tests below walk this list, and two of them use each name both as a clip and as a state. A
// clip used in kPoses has to be listed here too, because the pose test builds its states from this
// list.
const char* const kClipNames[] = {
    "idle",        "walk",     "run",   "sprint", "strafe_left", "strafe_right", "crouch_idle", "crouch_walk",
    "jump",        "fall",     "land",  "roll",   "punch",       "kick",         "bat_swing",   "block",
    "aim_idle",    "shoot",    "reload", "hit_reaction", "dead", "walker_walk",  "walker_hit",
};

TEST_F(AnimTest, TheClipFileHoldsEveryClipOnTheSharedSkeleton) {
    ASSERT_NE(clips, nullptr);
    // The matching size together with a successful lookup for every role means that the skeleton
    // holds the human bones and nothing else.
    EXPECT_EQ(clips->skeleton.bones.size(), static_cast<std::size_t>(human_bone_count));
    for (int i = 0; i < human_bone_count; ++i)
        EXPECT_GE(clips->skeleton.find(human_bone_object_name(static_cast<HumanBone>(i))), 0) << i;
    EXPECT_EQ(clips->skeleton.bones[0].name, "mixamorig:Hips");

    for (const char* name : kClipNames) {
        const Clip* c = clips->find(name);
        ASSERT_NE(c, nullptr) << name;
        EXPECT_GT(c->duration, 0.2f) << name;
        EXPECT_FALSE(c->channels.empty()) << name;
        // Every channel must name a bone of the skeleton, and only the hips may be moved. The
        // other bones are turned alone, so limb lengths stay those of the rig the clip plays on.
        for (const Channel& ch : c->channels) {
            EXPECT_GE(clips->skeleton.find(ch.bone), 0) << name << " moves " << ch.bone;
            EXPECT_TRUE(ch.translation.empty() || ch.bone == "mixamorig:Hips") << name << " moves " << ch.bone;
        }
    }
}

TEST_F(AnimTest, EveryClipBindsEveryChannelToABoneOfARig) {
    // One state per clip, so that binding the controller binds every clip.
    auto c = std::make_shared<AnimatorController>();
    LayerDef& base = c->add_layer("Base Layer");
    for (const char* name : kClipNames) base.add_state(name, name);
    Animator& a = character("Girl", c);
    for (const char* name : kClipNames) {
        a.play(name);
        // A small step forward makes each state sample its clip, so a channel that failed to bind
        // has had its chance to log before the count below.
        a.evaluate(0.1f);
        EXPECT_TRUE(a.current_state().is_name(name));
    }
    // On failure the first log entry is printed as the reason. The empty check is needed because
    // the message is put together without knowing that an entry exists.
    EXPECT_EQ(errors(), 0u) << (svc.log.entries().empty() ? "" : svc.log.entries()[0].text);
}

// The renderer draws these files; it and the animator meet on the bone names.
TEST_F(AnimTest, EachBodyHasOneSkinWhoseJointsAreTheSharedBones) {
    for (const char* file : {"girl.glb", "boy.glb", "enemy.glb", "walker.glb"}) {
        // Reads the file with the plain glTF reader, since vertex attributes and joint lists are
        // what is being checked. The engine's own loader gets its turn at the end of the loop.
        tinygltf::TinyGLTF reader;
        tinygltf::Model m;
        std::string err, warn;
        ASSERT_TRUE(reader.LoadBinaryFromFile(&m, &err, &warn, asset(file))) << file << err;
        ASSERT_EQ(m.skins.size(), 1u) << file;
        // the body, and the same body in fewer triangles for people seen from afar
        ASSERT_EQ(m.meshes.size(), 2u) << file;
        // The order of the meshes counts as well: the full body comes first, and the far one
        // carries its name with "_far" added.
        EXPECT_EQ(m.meshes[1].name, m.meshes[0].name + "_far") << file;
        // Counts triangles as a third of the index count, which requires each mesh's first
        // primitive to be an indexed triangle list.
        auto triangles = [&](const tinygltf::Mesh& mesh) { return m.accessors[static_cast<std::size_t>(mesh.primitives.at(0).indices)].count / 3; };
        // The far body must have less than two thirds of the triangles. If the full one had 3000,
        // the far one would need fewer than 2000.
        EXPECT_LT(triangles(m.meshes[1]), triangles(m.meshes[0]) * 2 / 3) << file;
        for (const auto& mesh : m.meshes) {
            const auto& attrs = mesh.primitives.at(0).attributes;
            for (const char* attr : {"POSITION", "NORMAL", "COLOR_0", "JOINTS_0", "WEIGHTS_0"})
                EXPECT_TRUE(attrs.count(attr)) << mesh.name << " lacks " << attr;
            // every vertex's weights add up to one, on joints the skin has
            auto bytes_of = [&](int accessor) {
                // An accessor leads to its view and the view to its buffer. The data starts at the
                // sum of both byte offsets.
                const auto& acc = m.accessors[static_cast<std::size_t>(accessor)];
                const auto& view = m.bufferViews[static_cast<std::size_t>(acc.bufferView)];
                return m.buffers[static_cast<std::size_t>(view.buffer)].data.data() + view.byteOffset + acc.byteOffset;
            };
            const auto& weights_acc = m.accessors[static_cast<std::size_t>(attrs.at("WEIGHTS_0"))];
            // The component types are settled before any bytes are read, because the loop below
            // copies four floats and four 16-bit integers per vertex and would misread anything
            // else.
            ASSERT_EQ(weights_acc.componentType, TINYGLTF_COMPONENT_TYPE_FLOAT) << mesh.name;
            ASSERT_EQ(m.accessors[static_cast<std::size_t>(attrs.at("JOINTS_0"))].componentType,
                      TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT) << mesh.name;
            const unsigned char* wb = bytes_of(attrs.at("WEIGHTS_0"));
            const unsigned char* jb = bytes_of(attrs.at("JOINTS_0"));
            std::size_t bad = 0;
            for (std::size_t v = 0; v < weights_acc.count; ++v) {
                float w[4];
                std::uint16_t j[4];
                // Copies the values out because a byte buffer promises no alignment for floats.
                // Stepping by the element size takes the weights and joints to be tightly packed.
                std::memcpy(w, wb + v * sizeof w, sizeof w);
                std::memcpy(j, jb + v * sizeof j, sizeof j);
                float sum = 0;
                for (int k = 0; k < 4; ++k) {
                    sum += w[k];
                    // A joint number indexes the skin's joint list and so must be below its size.
                    // A slot with zero weight has no influence and may hold any number.
                    if (w[k] > 0.0f && j[k] >= m.skins[0].joints.size()) ++bad;
                }
                // Weights of 0.5, 0.3, 0.2 and 0 pass. Problems are counted here and reported once
                // per mesh, so a broken file does not print a line for each vertex.
                if (std::abs(sum - 1.0f) > 1e-4f) ++bad;
            }
            EXPECT_EQ(bad, 0u) << mesh.name;
        }
        std::set<std::string> joints;
        // The skin lists its joints as node indices, so the names have to be fetched from the
        // nodes. A set is enough, as this check does not depend on their order.
        for (int j : m.skins[0].joints) joints.insert(m.nodes[static_cast<std::size_t>(j)].name);
        for (const auto& b : clips->skeleton.bones) EXPECT_TRUE(joints.count(b.name)) << file << " lacks " << b.name;

        auto body = load_clip_set(asset(file), svc.log);
        ASSERT_NE(body, nullptr);
        // Stops on a size mismatch, because the loop below indexes both bone lists with the same
        // counter.
        ASSERT_EQ(body->skeleton.bones.size(), clips->skeleton.bones.size()) << file;
        for (std::size_t i = 0; i < body->skeleton.bones.size(); ++i) {
            // Bones are compared place by place, by name and by rest position. With both equal, a
            // clip made on the shared skeleton fits each body without any adjustment.
            EXPECT_EQ(body->skeleton.bones[i].name, clips->skeleton.bones[i].name) << file;
            EXPECT_LT(glm::length(body->skeleton.bones[i].position - clips->skeleton.bones[i].position), 1e-5f) << file;
        }
    }
}

// --- Poses: each clip does what its name says ----------------------------------------

struct PoseCase {
    const char* clip;
    float at;   // normalized time
    const char* what;
    // Each predicate gets the character posed by the clip and a second one standing in idle. Cases
    // that judge the pose by fixed limits leave the second parameter unnamed.
    std::function<bool(const Animator&, const Animator&)> holds;   // (this clip, idle)
};

// Gives the bone's position, and the bone must exist because the pointer is not checked. The cases
// compare heights and forward distances between two characters, so both have to stand at the same
// place and face along z.
Vec3 P(const Animator& a, HumanBone b) { return a.bone(b)->position(); }

const PoseCase kPoses[] = {
    {"punch", 0.42f, "the right hand reaches forward of the shoulder",
     [](const Animator& a, const Animator&) { return P(a, HumanBone::RightHand).z - P(a, HumanBone::RightUpperArm).z > 0.4f; }},
    {"kick", 0.44f, "the right foot kicks forward and up",
     [](const Animator& a, const Animator&) { return P(a, HumanBone::RightFoot).z > 0.5f && P(a, HumanBone::RightFoot).y > 0.6f; }},
    {"crouch_idle", 0.5f, "the hips are lower, the feet stay down",
     [](const Animator& a, const Animator& idle) {
         // Lower hips alone would also fit a body with its legs drawn up in the air. The limit on
         // the toes keeps the feet near the ground.
         return P(a, HumanBone::Hips).y < P(idle, HumanBone::Hips).y - 0.25f && P(a, HumanBone::LeftToes).y < 0.12f;
     }},
    {"crouch_walk", 0.5f, "the hips are lower",
     [](const Animator& a, const Animator& idle) { return P(a, HumanBone::Hips).y < P(idle, HumanBone::Hips).y - 0.25f; }},
    {"walk", 0.25f, "the left foot leads",
     [](const Animator& a, const Animator&) { return P(a, HumanBone::LeftFoot).z - P(a, HumanBone::RightFoot).z > 0.15f; }},
    {"walk", 0.75f, "the right foot leads",
     [](const Animator& a, const Animator&) { return P(a, HumanBone::RightFoot).z - P(a, HumanBone::LeftFoot).z > 0.15f; }},
    {"run", 0.25f, "a longer stride than walking",
     [](const Animator& a, const Animator&) { return P(a, HumanBone::LeftFoot).z - P(a, HumanBone::RightFoot).z > 0.5f; }},
    {"dead", 1.0f, "lying on the ground",
     [](const Animator& a, const Animator&) { return P(a, HumanBone::Head).y < 0.35f && P(a, HumanBone::Hips).y < 0.3f; }},
    {"roll", 0.5f, "low and upside down mid-roll",
     [](const Animator& a, const Animator&) { return P(a, HumanBone::Head).y < P(a, HumanBone::Hips).y && P(a, HumanBone::Hips).y < 0.6f; }},
    {"aim_idle", 0.25f, "the right arm levelled forward",
     [](const Animator& a, const Animator&) {
         // Needs both the reach and the level: an arm hanging down fails the first condition, and
         // one raised at a slant fails the second.
         return P(a, HumanBone::RightHand).z - P(a, HumanBone::RightUpperArm).z > 0.45f &&
                std::abs(P(a, HumanBone::RightHand).y - P(a, HumanBone::RightUpperArm).y) < 0.1f;
     }},
    {"block", 0.5f, "the hands up before the face",
     [](const Animator& a, const Animator&) { return P(a, HumanBone::LeftHand).y > 1.3f && P(a, HumanBone::LeftHand).z > 0.1f; }},
    {"hit_reaction", 0.2f, "the head knocked back",
     [](const Animator& a, const Animator& idle) { return P(a, HumanBone::Head).z < P(idle, HumanBone::Head).z - 0.08f; }},
    {"strafe_right", 0.25f, "a foot steps out to the right",
     [](const Animator& a, const Animator& idle) { return P(a, HumanBone::LeftFoot).x > P(idle, HumanBone::LeftFoot).x + 0.05f; }},
    {"idle", 0.5f, "standing with the hands below the hips",
     [](const Animator& a, const Animator&) { return P(a, HumanBone::LeftHand).y < P(a, HumanBone::Hips).y && P(a, HumanBone::Head).y > 1.4f; }},
};

TEST_F(AnimTest, EachClipLooksLikeItsName) {
    auto c = std::make_shared<AnimatorController>();
    LayerDef& base = c->add_layer("Base Layer");
    // Looping is switched off for the sake of the dead case at time 1.0. A looping state would
    // wrap to its beginning there and show the body still upright.
    for (const char* name : kClipNames) base.add_state(name, name).no_loop();
    // Posed once and then left alone. No frames are run in this test, so it keeps the idle pose
    // for all comparisons.
    Animator& idle = character("Idle", c);
    idle.play("idle");
    idle.evaluate(0);
    Animator& a = character("Girl", c);
    for (const PoseCase& pc : kPoses) {
        a.play(pc.clip, 0, pc.at);
        a.evaluate(0);
        EXPECT_TRUE(pc.holds(a, idle)) << pc.clip << " at " << pc.at << ": " << pc.what;
    }
}

// --- Files that are not what they should be -------------------------------------------

TEST_F(AnimTest, AFileThatCannotBeReadLogsOneErrorAndGivesNothing) {
    const std::string dir = ::testing::TempDir();
    const std::string truncated = dir + "/truncated.glb", garbage = dir + "/garbage.glb";
    {
        // Opening at the end makes tellg() give the file's size, which sets the length of the
        // buffer before the read goes back to the start.
        std::ifstream in(asset("clips.glb"), std::ios::binary | std::ios::ate);
        std::string bytes(static_cast<std::size_t>(in.tellg()), '\0');
        in.seekg(0);
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Half of a real file has a proper beginning and then breaks off, while the other file
        // only starts like one. The unnamed streams close at the end of their statements, so both
        // files are complete on disk before they are loaded.
        std::ofstream(truncated, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
        std::ofstream(garbage, std::ios::binary) << "glTF but not really";
    }
    for (const std::string& path : {truncated, garbage, dir + "/missing.glb"}) {
        // Clearing the log for each path lets the count below stand for this file alone, over both
        // requests.
        svc.log.clear();
        EXPECT_EQ(e.system<AnimationSystem>().clips(path), nullptr) << path;
        EXPECT_EQ(e.system<AnimationSystem>().clips(path), nullptr) << path;   // read once, said once
        EXPECT_EQ(errors(), 1u) << path;
    }
    // An animator without clips plays nothing and says so once.
    svc.log.clear();
    Animator& a = character("Girl");
    // The clips are taken away before the first frame of this test runs, so the animator finds its
    // controller's states with nothing to play.
    a.clips = nullptr;
    frames(3);
    // Only a minimum is asked for in the first three frames. What matters is that three further
    // frames add nothing to whatever was said.
    EXPECT_GE(errors(), 1u);
    const std::size_t said = errors();
    frames(3);
    EXPECT_EQ(errors(), said);
}

}  // namespace
