/*
 * Reads glTF data, binary or JSON, into a Model and builds game objects from it. The loader
 * library parses the bytes with its picture and file access replaced by the functions here;
 * decode_view_images() then fills in the pictures it left, and convert() turns the result into
 * textures, meshes, nodes and skins in that order, since each step refers to earlier ones by
 * index. Those indices stay the same as in the file, which is why unusable pictures are kept as
 * null entries. Failures pass upward as a false or null result with a text in `why`, and the
 * loading functions log it once. A loaded model can be given a node tree of its own with
 * instantiate_model(), or hung on an existing skeleton with attach_skins().
 */
#include "platform/render/model.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <glm/gtc/type_ptr.hpp>
#include <glm/gtx/matrix_decompose.hpp>
#include <tiny_gltf.h>

#include "platform/render/components.h"
#include "platform/services/http.h"

namespace engine {

Mat4 gltf::to_engine(const Mat4& m) {
    Mat4 s(1.0f);
    s[0][0] = -1.0f;
    // Mirroring on both sides keeps products intact: s is its own inverse, so converting A and B
    // and then multiplying gives the same as converting A * B. A translation of (1, 2, 3) becomes
    // (-1, 2, 3).
    return s * m * s;
}

// The first match wins when names repeat, and -1 means there is none. Nodes without a name in the
// file can be found too, under the "node 3" style of name that convert() gives them.
int Model::find_node(const std::string& node_name) const {
    for (std::size_t i = 0; i < nodes.size(); ++i)
        if (nodes[i].name == node_name) return static_cast<int>(i);
    return -1;
}

namespace {

// How a file's numbers map to ours. Standard glTF: mirrored x, linear colours
// (this renderer lights in display space, so they are taken there once, here,
// to look as they did in the tool). The game's own generators write our axes
// and display colours, and are read as they are.
struct Convention {
    bool mirror = true;
    bool linear_colours = true;
    Vec3 p(Vec3 v) const { return mirror ? gltf::to_engine(v) : v; }
    Quat q(Quat r) const { return mirror ? gltf::to_engine(r) : r; }
    Mat4 m(const Mat4& x) const { return mirror ? gltf::to_engine(x) : x; }
    // Negative values are cut to 0 first because a fractional power of them is not a number. A
    // linear 0.5 comes out as about 0.73. Alpha is coverage rather than a colour and must not be
    // passed through here.
    float c(float v) const { return linear_colours ? std::pow(std::max(v, 0.0f), 1.0f / 2.2f) : v; }
};

// 1048576 elements; at the 16 floats of a matrix that is 64 MiB.
constexpr std::size_t kMaxDatalessElements = std::size_t{1} << 20;

// Copies accessor data out of the parsed file into plain vectors. It only holds references, so the
// parsed model and the error text must outlive it. A false result comes with the reason in `why`.
struct Reader {
    const tinygltf::Model& m;
    std::string& why;

    // Reads `count` elements of `comps` numbers each; normalised integers map to 0..1 (or -1..1).
    bool floats(int index, int comps, std::vector<float>& out, std::size_t& count) {
        if (index < 0 || static_cast<std::size_t>(index) >= m.accessors.size()) return fail("an accessor index is out of range");
        const tinygltf::Accessor& a = m.accessors[static_cast<std::size_t>(index)];
        const int have = tinygltf::GetNumComponentsInType(static_cast<std::uint32_t>(a.type));
        if (have != comps) return fail("an accessor has the wrong number of components");
        count = a.count;
        if (a.bufferView < 0) {
            // All zeros (sparse data is not read); nothing in the file bounds
            // its length, so a cap does.
            if (count > kMaxDatalessElements) return fail("an accessor without data is too long");
            // The output is replaced rather than appended to, which lets callers reuse one vector
            // for every read.
            out.assign(count * static_cast<std::size_t>(comps), 0.0f);
            return true;
        }
        const std::uint8_t* base = nullptr;
        std::size_t stride = 0;
        if (!locate(a, comps, base, stride)) return false;
        out.assign(count * static_cast<std::size_t>(comps), 0.0f);
        for (std::size_t i = 0; i < count; ++i)
            for (int c = 0; c < comps; ++c)
                out[i * static_cast<std::size_t>(comps) + static_cast<std::size_t>(c)] =
                    component(base + i * stride, c, a.componentType, a.normalized);
        return true;
    }

    bool indices(int index, std::vector<std::uint32_t>& out) {
        if (index < 0 || static_cast<std::size_t>(index) >= m.accessors.size()) return fail("an index accessor is out of range");
        const tinygltf::Accessor& a = m.accessors[static_cast<std::size_t>(index)];
        // Unlike in floats(), missing data is an error here: an index list of zeros would only
        // give collapsed triangles.
        if (a.type != TINYGLTF_TYPE_SCALAR || a.bufferView < 0) return fail("an index accessor is not a list of numbers");
        const std::uint8_t* base = nullptr;
        std::size_t stride = 0;
        if (!locate(a, 1, base, stride)) return false;
        out.resize(a.count);
        for (std::size_t i = 0; i < a.count; ++i) {
            const std::uint8_t* p = base + i * stride;
            switch (a.componentType) {
                case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: out[i] = *p; break;
                case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
                    // Copied through a local because the data may start at an odd address, where
                    // reading it through a 16-bit pointer is not allowed.
                    std::uint16_t v;
                    std::memcpy(&v, p, 2);
                    out[i] = v;
                    break;
                }
                case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: std::memcpy(&out[i], p, 4); break;
                default: return fail("indices are not unsigned integers");
            }
        }
        return true;
    }

private:
    bool fail(const char* text) {
        why = text;
        return false;
    }

    // Finds where an accessor's first element lies and how far apart the elements are. Both
    // callers deal with a negative bufferView beforehand, floats() with zeros and indices() by
    // refusing. `base` is set only on success.
    bool locate(const tinygltf::Accessor& a, int comps, const std::uint8_t*& base, std::size_t& stride) {
        if (static_cast<std::size_t>(a.bufferView) >= m.bufferViews.size()) return fail("a buffer view index is out of range");
        const tinygltf::BufferView& view = m.bufferViews[static_cast<std::size_t>(a.bufferView)];
        if (view.buffer < 0 || static_cast<std::size_t>(view.buffer) >= m.buffers.size()) return fail("a buffer index is out of range");
        const tinygltf::Buffer& buffer = m.buffers[static_cast<std::size_t>(view.buffer)];
        const int size = tinygltf::GetComponentSizeInBytes(static_cast<std::uint32_t>(a.componentType));
        // The library gives the packed element size when the view states no stride, and a negative
        // number when the stride does not suit the component type.
        const int s = a.ByteStride(view);
        if (size <= 0 || s <= 0) return fail("an accessor has an unknown component type or stride");
        stride = static_cast<std::size_t>(s);
        const std::size_t element = static_cast<std::size_t>(size) * static_cast<std::size_t>(comps);
        const std::size_t start = view.byteOffset + a.byteOffset;
        // The last element counts without the padding after it: ten positions of 12 bytes at a
        // stride of 16 end at 16 * 9 + 12 = 156, not 160, so interleaved data may finish flush
        // with its buffer.
        const std::size_t end = a.count == 0 ? start : start + stride * (a.count - 1) + element;
        if (end > view.byteOffset + view.byteLength || end > buffer.data.size()) return fail("an accessor reads past its buffer");
        base = buffer.data.data() + start;
        return true;
    }

    static float component(const std::uint8_t* element, int c, int type, bool normalized) {
        // `sample` only carries the type to read; its value is ignored. The copy is there because
        // elements need not be aligned for their type.
        auto read = [&](auto sample) {
            decltype(sample) v;
            std::memcpy(&v, element + static_cast<std::size_t>(c) * sizeof(v), sizeof(v));
            return v;
        };
        switch (type) {
            case TINYGLTF_COMPONENT_TYPE_FLOAT: return read(0.0f);
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: {
                const float v = read(std::uint8_t{});
                return normalized ? v / 255.0f : v;
            }
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
                const float v = read(std::uint16_t{});
                return normalized ? v / 65535.0f : v;
            }
            case TINYGLTF_COMPONENT_TYPE_BYTE: {
                const float v = read(std::int8_t{});
                // Signed ranges reach one step further down than up: -128 / 127 is about -1.008,
                // so it is held at -1. The 16-bit case below does the same.
                return normalized ? std::max(v / 127.0f, -1.0f) : v;
            }
            case TINYGLTF_COMPONENT_TYPE_SHORT: {
                const float v = read(std::int16_t{});
                return normalized ? std::max(v / 32767.0f, -1.0f) : v;
            }
            // Whole numbers above 16777216 may be rounded, as a float has 24 bits of precision.
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: return static_cast<float>(read(std::uint32_t{}));
            default: return 0.0f;
        }
    }
};

std::shared_ptr<Texture> convert_image(const tinygltf::Image& image, int index) {
    // A null result is not an error for the model: convert() stores it in the picture's place, and
    // a material that refers to it shows its colour alone.
    if (image.width <= 0 || image.height <= 0 || image.bits != 8 || image.component < 1 || image.component > 4) return nullptr;
    const auto w = static_cast<std::size_t>(image.width), h = static_cast<std::size_t>(image.height);
    const auto comps = static_cast<std::size_t>(image.component);
    if (image.image.size() < w * h * comps) return nullptr;
    auto t = std::make_shared<Texture>();
    t->name = image.name.empty() ? "image " + std::to_string(index) : image.name;
    t->width = image.width;
    t->height = image.height;
    t->rgba.resize(w * h * 4);
    for (std::size_t i = 0; i < w * h; ++i) {
        const std::uint8_t* src = image.image.data() + i * comps;
        std::uint8_t* dst = t->rgba.data() + i * 4;
        dst[0] = src[0];
        // One channel is grey and two are grey with alpha, so the grey value is repeated for green
        // and blue. Alpha comes from the fourth or the second channel and is 255 where the picture
        // has none.
        dst[1] = comps >= 3 ? src[1] : src[0];
        dst[2] = comps >= 3 ? src[2] : src[0];
        dst[3] = comps == 4 ? src[3] : (comps == 2 ? src[1] : 255);
    }
    return t;
}

std::shared_ptr<Material> convert_material(const tinygltf::Model& gm, int index, const std::vector<std::shared_ptr<Texture>>& images,
                                           const Convention& conv) {
    // A new Material on every call, even for the same index, because convert_mesh() sets
    // vertex_colors for one primitive and must not change the others. An index outside the list,
    // such as the -1 of a primitive without a material, gives the default white one.
    auto mat = std::make_shared<Material>();
    if (index < 0 || static_cast<std::size_t>(index) >= gm.materials.size()) return mat;
    const tinygltf::Material& g = gm.materials[static_cast<std::size_t>(index)];
    mat->name = g.name;
    const auto& f = g.pbrMetallicRoughness.baseColorFactor;
    if (f.size() == 4)
        mat->color = {conv.c(static_cast<float>(f[0])), conv.c(static_cast<float>(f[1])), conv.c(static_cast<float>(f[2])),
                      static_cast<float>(f[3])};
    const int tex = g.pbrMetallicRoughness.baseColorTexture.index;
    if (tex >= 0 && static_cast<std::size_t>(tex) < gm.textures.size()) {
        // Two steps lead to the picture: the material names a texture, and the texture names its
        // source image. A broken link at either step leaves the material without a texture.
        const int source = gm.textures[static_cast<std::size_t>(tex)].source;
        if (source >= 0 && static_cast<std::size_t>(source) < images.size()) mat->texture = images[static_cast<std::size_t>(source)];
    }
    mat->transparent = g.alphaMode == "BLEND";
    mat->double_sided = g.doubleSided;
    if (g.extensions.count("KHR_materials_unlit")) mat->unlit = true;
    return mat;
}

// Joins a mesh's primitives into one Mesh, with a SubMesh and a Material at the same position in
// their lists for each primitive kept. Every vertex array in use must grow by the same count per
// primitive, so one that lacks an attribute gets filler values. `out` gets its mesh only on
// success.
bool convert_mesh(const tinygltf::Model& gm, const tinygltf::Mesh& g, const std::vector<std::shared_ptr<Texture>>& images,
                  const Convention& conv, ModelMesh& out, std::string& why) {
    Reader read{gm, why};
    auto mesh = std::make_shared<Mesh>();
    mesh->name = g.name;
    // Found out before any vertex is read: if a later primitive has colours or joints, the earlier
    // ones need filler entries too, or the arrays would fall out of step with the positions.
    bool any_colors = false, any_joints = false, missing_normals = false;
    for (const auto& p : g.primitives) {
        any_colors = any_colors || p.attributes.count("COLOR_0");
        any_joints = any_joints || (p.attributes.count("JOINTS_0") && p.attributes.count("WEIGHTS_0"));
    }
    std::vector<float> data;
    std::size_t count = 0;
    for (const auto& p : g.primitives) {
        if (p.mode != TINYGLTF_MODE_TRIANGLES) continue;   // lines and points are not drawn
        auto pos = p.attributes.find("POSITION");
        if (pos == p.attributes.end()) continue;
        // The file's indices count from the primitive's own first vertex, so this is added to them
        // below. If the first primitive has 4 vertices, index 2 of the second becomes 6.
        const auto first = static_cast<std::uint32_t>(mesh->positions.size());
        if (!read.floats(pos->second, 3, data, count)) return false;
        for (std::size_t i = 0; i < count; ++i)
            mesh->positions.push_back(conv.p(Vec3(data[i * 3], data[i * 3 + 1], data[i * 3 + 2])));
        // Reads into the shared `data`, so its content must be used or copied before the next
        // call. False has two meanings: an absent attribute leaves `why` empty, while a failed
        // read fills it. The callers tell them apart that way, so `why` has to be empty when
        // convert_mesh() starts.
        auto attribute = [&](const char* name, int comps) -> bool {
            auto it = p.attributes.find(name);
            if (it == p.attributes.end()) return false;
            std::size_t n = 0;
            if (!read.floats(it->second, comps, data, n)) return false;
            if (n != count) {
                why = "a vertex attribute has a different count from the positions";
                return false;
            }
            return true;
        };
        if (attribute("NORMAL", 3)) {
            for (std::size_t i = 0; i < count; ++i)
                mesh->normals.push_back(conv.p(Vec3(data[i * 3], data[i * 3 + 1], data[i * 3 + 2])));
        } else {
            if (!why.empty()) return false;
            missing_normals = true;
            // Up is a placeholder that keeps the array in step until recalculate_normals() runs at
            // the end.
            mesh->normals.resize(mesh->positions.size(), Vec3(0, 1, 0));
        }
        if (attribute("TEXCOORD_0", 2)) {
            for (std::size_t i = 0; i < count; ++i) mesh->uvs.push_back({data[i * 2], data[i * 2 + 1]});
        } else {
            if (!why.empty()) return false;
            // resize() adds exactly this primitive's share, since the positions are already in and
            // the uvs were level with them before.
            mesh->uvs.resize(mesh->positions.size(), Vec2(0.0f));
        }
        if (any_colors) {
            auto it = p.attributes.find("COLOR_0");
            int comps = 0;
            if (it != p.attributes.end() && it->second >= 0 && static_cast<std::size_t>(it->second) < gm.accessors.size())
                comps = tinygltf::GetNumComponentsInType(static_cast<std::uint32_t>(gm.accessors[static_cast<std::size_t>(it->second)].type));
            if (comps == 3 || comps == 4) {
                if (!attribute("COLOR_0", comps)) return false;
                const auto k = static_cast<std::size_t>(comps);
                for (std::size_t i = 0; i < count; ++i)
                    mesh->colors.push_back({conv.c(data[i * k]), conv.c(data[i * k + 1]), conv.c(data[i * k + 2]),
                                            comps == 4 ? data[i * k + 3] : 1.0f});
            } else {
                mesh->colors.resize(mesh->positions.size(), Vec4(1.0f));
            }
        }
        if (any_joints) {
            std::vector<float> weights;
            if (attribute("WEIGHTS_0", 4)) {
                // Saved because the next call overwrites `data` with the joints.
                weights = data;
                if (!attribute("JOINTS_0", 4)) return false;
                for (float j : data) {
                    // Written as "not within the range" so that a NaN, which fails every
                    // comparison, is refused as well. The upper limit is what the 16-bit joint
                    // index can hold, so the casts below lose nothing.
                    if (!(j >= 0.0f && j <= 65535.0f) || j != std::floor(j)) {
                        why = "a joint index is not a whole number from 0 to 65535";
                        return false;
                    }
                }
                for (std::size_t i = 0; i < count; ++i) {
                    Vec4 w(weights[i * 4], weights[i * 4 + 1], weights[i * 4 + 2], weights[i * 4 + 3]);
                    const float sum = w.x + w.y + w.z + w.w;
                    // Scaled to add up to 1: (2, 1, 1, 0) becomes (0.5, 0.25, 0.25, 0). Without a
                    // positive sum the vertex follows its first joint fully.
                    mesh->weights.push_back(sum > 0 ? w / sum : Vec4(1, 0, 0, 0));
                    mesh->joints.push_back(glm::u16vec4(static_cast<std::uint16_t>(data[i * 4]), static_cast<std::uint16_t>(data[i * 4 + 1]),
                                                        static_cast<std::uint16_t>(data[i * 4 + 2]), static_cast<std::uint16_t>(data[i * 4 + 3])));
                }
            } else {
                if (!why.empty()) return false;
                mesh->weights.resize(mesh->positions.size(), Vec4(1, 0, 0, 0));
                // A primitive without weights in a skinned mesh hangs wholly on joint 0 of the
                // skin.
                mesh->joints.resize(mesh->positions.size(), glm::u16vec4(0));
            }
        }
        std::vector<std::uint32_t> idx;
        if (p.indices >= 0) {
            if (!read.indices(p.indices, idx)) return false;
        } else {
            idx.resize(count);
            // Without an index list the vertices form triangles in the order they are stored.
            for (std::size_t i = 0; i < count; ++i) idx[i] = static_cast<std::uint32_t>(i);
        }
        SubMesh sub{static_cast<std::uint32_t>(mesh->indices.size()), 0};
        // One or two indices left over at the end are ignored, so the mesh's index count stays a
        // multiple of 3.
        for (std::size_t i = 0; i + 2 < idx.size(); i += 3) {
            // Compared with this primitive's own count, before `first` is added: a check against
            // the whole mesh would let it reach into the vertices of an earlier primitive.
            if (idx[i] >= count || idx[i + 1] >= count || idx[i + 2] >= count) {
                why = "an index is past the last vertex";
                return false;
            }
            // Mirroring x turns every triangle over; swapping two corners turns it back.
            if (conv.mirror) mesh->indices.insert(mesh->indices.end(), {first + idx[i], first + idx[i + 2], first + idx[i + 1]});
            else mesh->indices.insert(mesh->indices.end(), {first + idx[i], first + idx[i + 1], first + idx[i + 2]});
        }
        sub.count = static_cast<std::uint32_t>(mesh->indices.size()) - sub.first;
        mesh->submeshes.push_back(sub);
        auto material = convert_material(gm, p.material, images, conv);
        // COLOR_0 multiplies the base colour, as glTF has it.
        if (p.attributes.count("COLOR_0")) material->vertex_colors = true;
        out.materials.push_back(std::move(material));
    }
    // Needs the positions and indices of every primitive, hence after the loop. It works on the
    // whole mesh, so normals read for other primitives are replaced as well.
    if (missing_normals) mesh->recalculate_normals();
    mesh->recalculate_bounds();
    out.mesh = std::move(mesh);
    return true;
}

// Pictures inside a model go through the game's own picture decoder, with
// its size budget, rather than the loader's. A picture in a buffer view is
// left for decode_view_images: the loader hands over its bytes without
// checking the view against its buffer.
constexpr int kMaxTextureSide = 4096;
// 64 MiB is exactly 4096 x 4096 pixels at 4 bytes each.
constexpr std::size_t kMaxTextureBytes = std::size_t{64} << 20;

// Changes `image` only after the decoding has succeeded. The fields then describe 8-bit RGBA, the
// layout that convert_image() checks for and copies.
bool fill_image(tinygltf::Image& image, const std::uint8_t* bytes, std::size_t size, std::string& why) {
    Image decoded;
    if (!decode_image(bytes, size, kMaxTextureSide, kMaxTextureBytes, decoded, why)) return false;
    image.width = decoded.width;
    image.height = decoded.height;
    image.component = 4;
    image.bits = 8;
    image.pixel_type = TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE;
    image.image = std::move(decoded.rgba);
    return true;
}

// Called by the library for each picture. Answering true for one in a buffer view accepts it with
// no pixels yet; its bufferView index is what decode_view_images() later looks for.
bool load_image_data(tinygltf::Image* image, const int index, std::string* err, std::string*, int, int,
                     const unsigned char* bytes, int size, void*) {
    if (image->bufferView >= 0) return true;
    std::string why;
    if (size < 0 || !fill_image(*image, bytes, static_cast<std::size_t>(size), why)) {
        if (err != nullptr) *err += "image " + std::to_string(index) + ": " + why;
        return false;
    }
    return true;
}

// Models carry their buffers and pictures inside: a name in the file must
// never make the game read (or wait on) whatever file it names.
bool no_file_exists(const std::string&, void*) { return false; }
// The name goes back as written, with no home directory or variable expanded.
std::string same_path(const std::string& path, void*) { return path; }
bool no_file_read(std::vector<unsigned char>*, std::string* err, const std::string& path, void*) {
    if (err != nullptr) *err += "'" + path + "' is outside the model: only embedded data is read";
    return false;
}
bool no_file_written(std::string*, const std::string&, const std::vector<unsigned char>&, void*) { return false; }

// Must run between parsing and convert(), which would otherwise find these pictures without pixels
// and store null for them. One bad picture fails the whole model.
bool decode_view_images(tinygltf::Model& gm, std::string& why) {
    for (std::size_t i = 0; i < gm.images.size(); ++i) {
        tinygltf::Image& image = gm.images[i];
        if (image.bufferView < 0) continue;
        const auto view_index = static_cast<std::size_t>(image.bufferView);
        const tinygltf::BufferView* view = view_index < gm.bufferViews.size() ? &gm.bufferViews[view_index] : nullptr;
        const tinygltf::Buffer* buffer =
            view != nullptr && view->buffer >= 0 && static_cast<std::size_t>(view->buffer) < gm.buffers.size()
                ? &gm.buffers[static_cast<std::size_t>(view->buffer)]
                : nullptr;
        // The offset is tested first so that the subtraction cannot drop below zero, and
        // subtracting avoids a sum that could overflow. In a buffer of 100 bytes, an offset of 90
        // leaves 10, so a length of 20 is refused.
        if (buffer == nullptr || view->byteOffset > buffer->data.size() ||
            view->byteLength > buffer->data.size() - view->byteOffset) {
            why = "image " + std::to_string(i) + ": its buffer view is outside its buffer";
            return false;
        }
        std::string bad;
        if (!fill_image(image, buffer->data.data() + view->byteOffset, view->byteLength, bad)) {
            why = "image " + std::to_string(i) + ": " + bad;
            return false;
        }
    }
    return true;
}

std::shared_ptr<const Model> convert(const tinygltf::Model& gm, std::string name, ModelAxes axes, std::string& why) {
    Convention conv;
    // A test on the beginning of the generator text, so whatever follows it, such as a version,
    // does not matter. It only counts when the caller left the axes on Auto.
    const bool ours = gm.asset.generator.rfind("School Hero", 0) == 0;
    if (axes == ModelAxes::Engine || (axes == ModelAxes::Auto && ours)) conv = Convention{false, false};
    auto model = std::make_shared<Model>();
    model->name = std::move(name);
    // Pushed even when null, because materials find their pictures by the file's index.
    for (std::size_t i = 0; i < gm.images.size(); ++i) model->textures.push_back(convert_image(gm.images[i], static_cast<int>(i)));
    for (const auto& g : gm.meshes) {
        ModelMesh mm;
        if (!convert_mesh(gm, g, model->textures, conv, mm, why)) {
            why = "mesh '" + g.name + "': " + why;
            return nullptr;
        }
        model->meshes.push_back(std::move(mm));
    }
    // A skinned mesh "<name>_far" beside "<name>", on the same bones, is the
    // same body in fewer triangles: kept as the body's coarse cut.
    for (ModelMesh& far : model->meshes)
        for (ModelMesh& body : model->meshes)
            if (far.mesh->name == body.mesh->name + "_far" && far.mesh->skinned() && body.mesh->skinned()) {
                // The far mesh also stays in the list under its own index, so nodes that refer to
                // it still work. Note that coarse_fits() answers false for any mesh with joints,
                // this pair included.
                body.mesh->coarse = far.mesh;
                body.mesh->coarse_of_vertices = body.mesh->positions.size();
            }
    const int node_count = static_cast<int>(gm.nodes.size());
    // Sized before the loop because a node sets the parent of its children, which may come later
    // in the list.
    model->nodes.resize(gm.nodes.size());
    for (int i = 0; i < node_count; ++i) {
        const tinygltf::Node& g = gm.nodes[static_cast<std::size_t>(i)];
        ModelNode& n = model->nodes[static_cast<std::size_t>(i)];
        n.name = g.name.empty() ? "node " + std::to_string(i) : g.name;
        // A mesh or skin index out of range is dropped and the node kept as a plain transform,
        // whereas a bad child below fails the load.
        n.mesh = g.mesh >= 0 && static_cast<std::size_t>(g.mesh) < model->meshes.size() ? g.mesh : -1;
        n.skin = g.skin >= 0 && static_cast<std::size_t>(g.skin) < gm.skins.size() ? g.skin : -1;
        if (g.matrix.size() == 16) {
            Mat4 m;
            // Both sides store matrices column by column, so the 16 numbers are copied in order.
            // They are split into position, rotation and scale because a ModelNode has no place
            // for a matrix; skew and perspective are discarded.
            for (int k = 0; k < 16; ++k) glm::value_ptr(m)[k] = static_cast<float>(g.matrix[static_cast<std::size_t>(k)]);
            Vec3 skew;
            Vec4 perspective;
            glm::decompose(conv.m(m), n.scale, n.rotation, n.position, skew, perspective);
        } else {
            if (g.translation.size() == 3)
                n.position = conv.p(Vec3(static_cast<float>(g.translation[0]), static_cast<float>(g.translation[1]),
                                                  static_cast<float>(g.translation[2])));
            // The file stores x, y, z, w while the constructor takes w first, hence index 3 in
            // front.
            if (g.rotation.size() == 4)
                n.rotation = glm::normalize(conv.q(Quat(static_cast<float>(g.rotation[3]), static_cast<float>(g.rotation[0]),
                                                                 static_cast<float>(g.rotation[1]), static_cast<float>(g.rotation[2]))));
            // Scale needs no conversion: mirroring x before and after a scale cancels out.
            if (g.scale.size() == 3)
                n.scale = Vec3(static_cast<float>(g.scale[0]), static_cast<float>(g.scale[1]), static_cast<float>(g.scale[2]));
        }
        for (int c : g.children) {
            // Refusing a child that already has a parent leaves every node with at most one, so
            // the walk upward below has a single path to follow.
            if (c < 0 || c >= node_count || model->nodes[static_cast<std::size_t>(c)].parent >= 0 || c == i) {
                why = "node '" + n.name + "' has a bad child";
                return nullptr;
            }
            n.children.push_back(c);
            model->nodes[static_cast<std::size_t>(c)].parent = i;
        }
    }
    // A cycle would leave nodes with parents but no way up to a root.
    for (int i = 0; i < node_count; ++i) {
        int steps = 0;
        // A path without a cycle has fewer steps than there are nodes. Two nodes that are each
        // other's child pass the loop above, but here the count reaches 3 with 2 nodes and the
        // model is refused. instantiate_model() starts from the roots and would not reach such
        // nodes.
        for (int p = model->nodes[static_cast<std::size_t>(i)].parent; p >= 0; p = model->nodes[static_cast<std::size_t>(p)].parent)
            if (++steps > node_count) {
                why = "the node tree has a cycle";
                return nullptr;
            }
        if (model->nodes[static_cast<std::size_t>(i)].parent < 0) model->roots.push_back(i);
    }
    Reader read{gm, why};
    for (const auto& s : gm.skins) {
        ModelSkin skin;
        skin.name = s.name;
        for (int j : s.joints) {
            if (j < 0 || j >= node_count) {
                why = "skin '" + s.name + "' names a missing joint";
                return nullptr;
            }
            skin.joints.push_back(j);
        }
        std::vector<float> data;
        std::size_t count = 0;
        if (s.inverseBindMatrices >= 0) {
            if (!read.floats(s.inverseBindMatrices, 16, data, count)) return nullptr;
            for (std::size_t k = 0; k < count; ++k) skin.inverse_bind.push_back(conv.m(glm::make_mat4(&data[k * 16])));
        }
        // Brings the list to one matrix per joint: missing ones become the identity, as when the
        // file has none at all, and surplus ones are cut off.
        skin.inverse_bind.resize(skin.joints.size(), Mat4(1.0f));
        model->skins.push_back(std::move(skin));
    }
    return model;
}

}  // namespace

std::shared_ptr<const Model> load_model_from_memory(const std::uint8_t* data, std::size_t size, std::string name, Log& log,
                                                    ModelAxes axes) {
    tinygltf::TinyGLTF loader;
    loader.SetImageLoader(&load_image_data, nullptr);
    loader.SetFsCallbacks({&no_file_exists, &same_path, &no_file_read, &no_file_written, nullptr});
    tinygltf::Model gm;
    std::string err, warn;
    bool ok = false;
    // Exceptions from parsing or picture decoding, such as a failed allocation, become an ordinary
    // logged error here.
    try {
        // The library takes the size as a 32-bit number, so a larger one would be cut short by the
        // casts below.
        if (size > 0xffffffffu) {
            err = "the file is too large";
        } else if (size >= 4 && std::memcmp(data, "glTF", 4) == 0) {
            ok = loader.LoadBinaryFromMemory(&gm, &err, &warn, data, static_cast<unsigned>(size), "");
        } else {
            ok = loader.LoadASCIIFromString(&gm, &err, &warn, reinterpret_cast<const char*>(data), static_cast<unsigned>(size), "");
        }
        if (ok) ok = decode_view_images(gm, err);
    } catch (const std::exception& e) {
        ok = false;
        err = e.what();
    }
    if (!ok) {
        log.error("model '" + name + "': " + (err.empty() ? std::string("not a glTF file") : err));
        return nullptr;
    }
    std::string why;
    // convert() copies what it keeps, so the parsed file can go away when this function returns.
    auto model = convert(gm, name, axes, why);
    if (!model) log.error("model '" + name + "': " + why);
    return model;
}

// The model is named after the file without folder or extension: "models/cat.glb" gives "cat".
// Errors found after the file is open use that short name too.
std::shared_ptr<const Model> load_model(const std::string& path, Log& log, ModelAxes axes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        log.error("model '" + path + "': cannot open the file");
        return nullptr;
    }
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return load_model_from_memory(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(),
                                  std::filesystem::path(path).stem().string(), log, axes);
}

// Creates one object per node below a new root object named after the model. Objects come first
// and renderers in a second pass, because a skin may name joints anywhere in the tree and needs
// their objects to exist. Meshes and materials are shared with the model, so several instances use
// the same ones.
GameObject& instantiate_model(Engine& engine, const Model& model, Transform* parent) {
    Engine::BuildScope scope(engine);
    GameObject& root = engine.create_object(model.name, parent);
    // Parallel to model.nodes, so that a node index from a skin leads to its object.
    std::vector<GameObject*> objects(model.nodes.size(), nullptr);
    struct Build {
        Engine& e;
        const Model& m;
        std::vector<GameObject*>& out;
        // Creates the parent before its children and calls itself for each of them, so the
        // recursion is as deep as the node tree.
        void operator()(int index, Transform* under) {
            const ModelNode& n = m.nodes[static_cast<std::size_t>(index)];
            GameObject& o = e.create_object(n.name, under);
            o.transform().set_local_position(n.position);
            o.transform().set_local_rotation(n.rotation);
            o.transform().set_local_scale(n.scale);
            out[static_cast<std::size_t>(index)] = &o;
            for (int c : n.children) (*this)(c, &o.transform());
        }
    };
    Build build{engine, model, objects};
    for (int r : model.roots) build(r, &root.transform());
    for (std::size_t i = 0; i < model.nodes.size(); ++i) {
        const ModelNode& n = model.nodes[i];
        if (n.mesh < 0 || !objects[i]) continue;
        const ModelMesh& mm = model.meshes[static_cast<std::size_t>(n.mesh)];
        std::vector<std::shared_ptr<const Material>> materials(mm.materials.begin(), mm.materials.end());
        // Without a skin on the node or joint data in the mesh there is nothing to bend, and the
        // part is drawn as a rigid one.
        if (n.skin >= 0 && mm.mesh->skinned()) {
            const ModelSkin& skin = model.skins[static_cast<std::size_t>(n.skin)];
            auto& r = objects[i]->add_component<SkinnedMeshRenderer>();
            r.mesh = mm.mesh;
            r.materials = std::move(materials);
            // The order must stay that of skin.joints: the vertices' joint numbers are positions
            // in this list, and inverse_bind is matched to it entry by entry.
            for (int j : skin.joints) r.bones.emplace_back(objects[static_cast<std::size_t>(j)]);
            r.inverse_bind = skin.inverse_bind;
        } else {
            auto& r = objects[i]->add_component<MeshRenderer>();
            r.mesh = mm.mesh;
            r.materials = std::move(materials);
        }
    }
    return root;
}

// Dresses an existing character in the model's meshes, binding them by name to the bones it
// already has; the model's own skeleton is not created. The result counts the parts added, rigid
// ones included, so 0 means that no node had a mesh.
std::size_t attach_skins(GameObject& character, const Model& model, Log& log) {
    Engine::BuildScope scope(character.engine());
    std::size_t attached = 0;
    for (const ModelNode& n : model.nodes) {
        if (n.mesh < 0) continue;
        const ModelMesh& mm = model.meshes[static_cast<std::size_t>(n.mesh)];
        std::vector<std::shared_ptr<const Material>> materials(mm.materials.begin(), mm.materials.end());
        // Each part hangs directly under the character, whatever its depth in the model's tree,
        // and the node's own position, rotation and scale are not applied.
        GameObject& holder = character.engine().create_object(n.name, &character.transform());
        if (n.skin < 0 || !mm.mesh->skinned()) {
            auto& r = holder.add_component<MeshRenderer>();
            r.mesh = mm.mesh;
            r.materials = std::move(materials);
            ++attached;
            continue;
        }
        const ModelSkin& skin = model.skins[static_cast<std::size_t>(n.skin)];
        auto& r = holder.add_component<SkinnedMeshRenderer>();
        r.mesh = mm.mesh;
        r.materials = std::move(materials);
        r.inverse_bind = skin.inverse_bind;
        for (int j : skin.joints) {
            const std::string& bone = model.nodes[static_cast<std::size_t>(j)].name;
            Transform* t = character.transform().find_deep(bone);
            if (!t) log.error("model '" + model.name + "': '" + character.name() + "' has no bone '" + bone + "'; that part keeps its rest pose");
            // A missing bone still takes its place as a null entry. Leaving it out would shift
            // every later bone against the joint numbers and inverse_bind.
            r.bones.emplace_back(t ? &t->game_object() : nullptr);
        }
        ++attached;
    }
    return attached;
}

}  // namespace engine
