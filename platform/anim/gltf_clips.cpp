// Clips and skeletons from glTF files, through tinygltf.
#include <tiny_gltf.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <glm/gtx/matrix_decompose.hpp>

#include "platform/anim/clip.h"
#include "platform/anim/humanoid.h"
#include "platform/services/log.h"

namespace engine {

namespace {

// The floats of an accessor, `width` per element; false for anything the file
// gets wrong (out of range, not floats), so a broken file never reads past its buffer.
bool read_floats(const tinygltf::Model& m, int index, int width, std::vector<float>& out) {
    // A true result can come with `out` untouched: an accessor of zero elements counts as read, so
    // a caller that needs keys has to test for that itself. After a false, `out` may already hold
    // the copied floats, since the test for finite values runs last.
    if (index < 0 || static_cast<std::size_t>(index) >= m.accessors.size()) return false;
    const tinygltf::Accessor& a = m.accessors[static_cast<std::size_t>(index)];
    // Sparse accessors keep replacement values in separate views that this reader does not apply,
    // so they are refused. Rotations stored as normalized integers, which glTF allows, fail the
    // component type test.
    if (a.componentType != TINYGLTF_COMPONENT_TYPE_FLOAT || a.sparse.isSparse) return false;
    if (tinygltf::GetNumComponentsInType(static_cast<std::uint32_t>(a.type)) != width) return false;
    if (a.bufferView < 0 || static_cast<std::size_t>(a.bufferView) >= m.bufferViews.size()) return false;
    const tinygltf::BufferView& v = m.bufferViews[static_cast<std::size_t>(a.bufferView)];
    if (v.buffer < 0 || static_cast<std::size_t>(v.buffer) >= m.buffers.size()) return false;
    const std::vector<unsigned char>& data = m.buffers[static_cast<std::size_t>(v.buffer)].data;
    const std::size_t element = sizeof(float) * static_cast<std::size_t>(width);
    // A byteStride of 0 means tightly packed elements. With a stride of 32 and a width of 3, each
    // 12-byte element is followed by 20 bytes that the copy steps over.
    const std::size_t stride = v.byteStride ? v.byteStride : element;
    if (stride < element || a.count == 0) return a.count == 0;
    const std::size_t start = v.byteOffset + a.byteOffset;
    // The last element needs only its own bytes, not a whole stride: 10 elements of 12 bytes at
    // stride 32 need 32 * 9 + 12 = 300. The view is tested from its own start, the buffer from the
    // absolute one.
    const std::size_t needed = stride * (a.count - 1) + element;
    if (a.byteOffset + needed > v.byteLength || start + needed > data.size()) return false;
    out.resize(a.count * static_cast<std::size_t>(width));
    for (std::size_t i = 0; i < a.count; ++i)
        std::memcpy(&out[i * static_cast<std::size_t>(width)], data.data() + start + i * stride, element);
    // One NaN or infinity rejects the whole accessor; the sorting test on key times and the clip's
    // duration both need numbers that can be ordered.
    return std::all_of(out.begin(), out.end(), [](float f) { return std::isfinite(f); });
}

// Fills the bone's rest pose from a node, given either as one matrix or as separate parts. A part
// the node leaves out is not written, so the bone keeps the value it was constructed with.
void local_of(const tinygltf::Node& n, Skeleton::Bone& bone) {
    if (n.matrix.size() == 16) {
        Mat4 m(1.0f);
        // glTF stores a matrix column by column, the way glm indexes it: i = 13 lands in m[3][1],
        // the y of the translation.
        for (int i = 0; i < 16; ++i) m[i / 4][i % 4] = static_cast<float>(n.matrix[static_cast<std::size_t>(i)]);
        Vec3 skew;
        Vec4 perspective;
        glm::decompose(m, bone.scale, bone.rotation, bone.position, skew, perspective);
        return;
    }
    if (n.translation.size() == 3)
        bone.position = Vec3(static_cast<float>(n.translation[0]), static_cast<float>(n.translation[1]),
                             static_cast<float>(n.translation[2]));
    // glTF orders a quaternion x, y, z, w while this constructor takes w first, hence index 3 in
    // front.
    if (n.rotation.size() == 4)
        bone.rotation = glm::normalize(Quat(static_cast<float>(n.rotation[3]), static_cast<float>(n.rotation[0]),
                                            static_cast<float>(n.rotation[1]), static_cast<float>(n.rotation[2])));
    if (n.scale.size() == 3)
        bone.scale = Vec3(static_cast<float>(n.scale[0]), static_cast<float>(n.scale[1]), static_cast<float>(n.scale[2]));
}

// The skeleton is the hips' node and everything under it; a file without a
// hip bone falls back to the first skin's first joint.
Skeleton read_skeleton(const tinygltf::Model& m) {
    Skeleton s;
    int root = -1;
    const std::string_view hips = human_bone_object_name(HumanBone::Hips);
    for (std::size_t i = 0; i < m.nodes.size() && root < 0; ++i)
        if (m.nodes[i].name == hips) root = static_cast<int>(i);
    if (root < 0 && !m.skins.empty() && !m.skins[0].joints.empty()) root = m.skins[0].joints[0];
    if (root < 0 || static_cast<std::size_t>(root) >= m.nodes.size()) return s;

    // Ends the walk at a node met before. Without it, children that form a loop would recurse
    // without end, and a node listed under two parents would become two bones.
    std::vector<bool> seen(m.nodes.size(), false);
    std::function<void(int, int)> visit = [&](int node, int parent) {
        if (node < 0 || static_cast<std::size_t>(node) >= m.nodes.size() || seen[static_cast<std::size_t>(node)]) return;
        seen[static_cast<std::size_t>(node)] = true;
        const tinygltf::Node& n = m.nodes[static_cast<std::size_t>(node)];
        Skeleton::Bone bone;
        bone.name = n.name;
        bone.parent = parent;
        local_of(n, bone);
        s.bones.push_back(std::move(bone));
        // A bone is appended before its children, so a parent's index is smaller than theirs;
        // build_rig relies on this to find the parent object already made. An index is kept, not a
        // reference, because the nested visits grow `bones` and may move its elements.
        const int me = static_cast<int>(s.bones.size()) - 1;
        for (int child : n.children) visit(child, me);
    };
    visit(root, -1);
    return s;
}

}  // namespace

// Parses the file, then copies out the skeleton and one clip per animation; the model is local and
// gone on return. Null means the file itself could not be read. A bad channel costs only that
// channel, so a clip may come back with few channels or none.
std::shared_ptr<const ClipSet> load_clip_set(const std::string& path, Log& log) {
    tinygltf::TinyGLTF reader;
    tinygltf::Model model;
    std::string err, warn;
    const bool binary = path.size() >= 4 && path.compare(path.size() - 4, 4, ".glb") == 0;
    const bool ok = binary ? reader.LoadBinaryFromFile(&model, &err, &warn, path)
                           : reader.LoadASCIIFromFile(&model, &err, &warn, path);
    if (!ok) {
        std::string line = "cannot read clips from '";
        line.append(path).append("': ").append(err.empty() ? "unreadable file" : err);
        log.error(line);
        return nullptr;
    }

    auto set = std::make_shared<ClipSet>();
    set->source = path;
    set->skeleton = read_skeleton(model);

    std::size_t skipped = 0;
    std::string first_problem;
    auto skip = [&](const std::string& anim, std::string_view why) {
        // Only the first reason is kept while the count goes on, so a file with many bad channels
        // yields one warning.
        if (skipped++ == 0) first_problem.append("'").append(anim).append("': ").append(why);
    };
    for (const tinygltf::Animation& a : model.animations) {
        Clip clip;
        clip.name = a.name;
        for (const tinygltf::AnimationChannel& ch : a.channels) {
            const bool rotation = ch.target_path == "rotation";
            if (!rotation && ch.target_path != "translation") continue;   // scale and morph weights: not ours
            if (ch.target_node < 0 || static_cast<std::size_t>(ch.target_node) >= model.nodes.size() ||
                ch.sampler < 0 || static_cast<std::size_t>(ch.sampler) >= a.samplers.size()) {
                skip(a.name, "a channel points at nothing");
                continue;
            }
            const tinygltf::AnimationSampler& s = a.samplers[static_cast<std::size_t>(ch.sampler)];
            const int width = rotation ? 4 : 3;
            std::vector<float> times, values;
            if (!read_floats(model, s.input, 1, times) || !read_floats(model, s.output, width, values) ||
                times.empty()) {
                skip(a.name, "keys that are not plain floats");
                continue;
            }
            const bool cubic = s.interpolation == "CUBICSPLINE";
            const std::size_t per_key = cubic ? 3 : 1;   // in, value, out tangents: keep the values
            // Ten cubic rotation keys must come as 10 * 3 * 4 = 120 floats. The exact match keeps
            // the indexing below inside `values`, and sorted times make times.back() the latest
            // key.
            if (values.size() != times.size() * per_key * static_cast<std::size_t>(width) ||
                !std::is_sorted(times.begin(), times.end())) {
                skip(a.name, "key times and values do not match");
                continue;
            }
            const std::string& bone = model.nodes[static_cast<std::size_t>(ch.target_node)].name;
            // Rotation and translation arrive as separate glTF channels and meet here in one
            // Channel per bone name. The pointer is looked up afresh for each of them, because
            // push_back may move the elements.
            Channel* target = nullptr;
            for (Channel& c : clip.channels)
                if (c.bone == bone) target = &c;
            if (!target) {
                clip.channels.push_back(Channel{bone, {}, {}});
                target = &clip.channels.back();
            }
            Track& track = rotation ? target->rotation : target->translation;
            track.step = s.interpolation == "STEP";
            track.times = times;
            track.values.resize(times.size());
            for (std::size_t k = 0; k < times.size(); ++k) {
                // For a cubic rotation, key 2 starts at float (2 * 3 + 1) * 4 = 28, just past its
                // in-tangent; without tangents it starts at 8.
                const float* v = &values[(k * per_key + (cubic ? 1 : 0)) * static_cast<std::size_t>(width)];
                track.values[k] = rotation ? glm::normalize(Vec4(v[0], v[1], v[2], v[3])) : Vec4(v[0], v[1], v[2], 0.0f);
            }
            // The clip lasts as long as its longest kept channel; skipped channels do not count.
            clip.duration = std::max(clip.duration, times.back());
        }
        set->clips.push_back(std::move(clip));
    }
    if (skipped) {
        std::string line = "'";
        line.append(path).append("': skipped ").append(std::to_string(skipped)).append(" clip channel(s), first ");
        line.append(first_problem);
        log.warning(line);
    }
    return set;
}

}  // namespace engine
