// libFuzzer target over the model loader: any bytes, as a .glb or as a .gltf
// text, are read into a model or refused with one error, without fault, and a
// model read has every index inside what it indexes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "platform/render/model.h"

namespace {

class CountingLog final : public engine::Log {
public:
    void write(engine::LogLevel level, std::string_view) override {
        if (level == engine::LogLevel::Error) ++errors;
    }
    int errors = 0;
};

[[noreturn]] void broke(const char* why) {
    std::fprintf(stderr, "model loader: %s\n", why);
    __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CountingLog log;
    const auto model = engine::load_model_from_memory(data, size, "fuzz", log);
    if (!model) {
        if (log.errors != 1) broke("a refusal without exactly one error");
        return 0;
    }
    const int nodes = static_cast<int>(model->nodes.size());
    for (const engine::ModelNode& n : model->nodes) {
        if (n.parent < -1 || n.parent >= nodes) broke("a parent outside the nodes");
        if (n.mesh < -1 || n.mesh >= static_cast<int>(model->meshes.size())) broke("a mesh outside the meshes");
        if (n.skin < -1 || n.skin >= static_cast<int>(model->skins.size())) broke("a skin outside the skins");
        for (int c : n.children) {
            if (c < 0 || c >= nodes) broke("a child outside the nodes");
        }
    }
    for (int r : model->roots) {
        if (r < 0 || r >= nodes) broke("a root outside the nodes");
    }
    for (const engine::ModelSkin& s : model->skins) {
        if (s.inverse_bind.size() != s.joints.size()) broke("a skin whose matrices do not match its joints");
        for (int j : s.joints) {
            if (j < 0 || j >= nodes) broke("a joint outside the nodes");
        }
    }
    return 0;
}
