#pragma once
// Clips: keyed bone rotations (and translations, for the hips) over time, and
// the skeleton they were made for. A clip names its bones; an animator binds
// the names to the bone objects of its character once.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/math.h"

namespace engine {

class Log;

struct Skeleton {
    struct Bone {
        std::string name;
        int parent = -1;   // index into bones, always before this bone; -1 for the root
        Vec3 position{0.0f};
        Quat rotation{1, 0, 0, 0};
        Vec3 scale{1.0f};
    };
    std::vector<Bone> bones;

    int find(std::string_view name) const;
};

// Keys of one property of one bone, in time order. Rotations keep x, y, z, w in
// a Vec4; translations use x, y, z.
struct Track {
    std::vector<float> times;
    std::vector<Vec4> values;
    bool step = false;   // hold each key until the next instead of blending

    bool empty() const { return times.empty(); }
    Quat rotation_at(float t) const;
    Vec3 translation_at(float t) const;
};

struct Channel {
    std::string bone;
    Track rotation;
    Track translation;
};

struct Clip {
    std::string name;
    float duration = 0;
    std::vector<Channel> channels;

    const Channel* find(std::string_view bone) const;
};

// What one file holds: its skeleton (if any) and its clips.
struct ClipSet {
    std::string source;
    Skeleton skeleton;
    std::vector<Clip> clips;

    const Clip* find(std::string_view name) const;
};

// Reads a .glb (or .gltf) file. On failure logs one error naming the file and
// returns null; channels it cannot use are skipped with one warning per file.
std::shared_ptr<const ClipSet> load_clip_set(const std::string& path, Log& log);

}  // namespace engine
