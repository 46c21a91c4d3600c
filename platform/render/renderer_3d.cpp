// The 3D passes: what the camera sees, the sun's shadow map, and drawing it.
#include "platform/render/renderer_impl.h"

namespace engine {

namespace {

// The six planes of a view volume, pointing inward.
struct Frustum {
    Vec4 planes[6];
    explicit Frustum(const Mat4& m) {
        const Vec4 r0(m[0][0], m[1][0], m[2][0], m[3][0]);
        const Vec4 r1(m[0][1], m[1][1], m[2][1], m[3][1]);
        const Vec4 r2(m[0][2], m[1][2], m[2][2], m[3][2]);
        const Vec4 r3(m[0][3], m[1][3], m[2][3], m[3][3]);
        planes[0] = r3 + r0;
        planes[1] = r3 - r0;
        planes[2] = r3 + r1;
        planes[3] = r3 - r1;
        planes[4] = r3 + r2;
        planes[5] = r3 - r2;
    }
    bool sees(const Bounds& b) const {
        if (b.empty()) return true;
        for (const Vec4& p : planes) {
            const Vec3 corner(p.x >= 0 ? b.max.x : b.min.x, p.y >= 0 ? b.max.y : b.min.y, p.z >= 0 ? b.max.z : b.min.z);
            if (glm::dot(Vec3(p), corner) + p.w < 0) return false;
        }
        return true;
    }
};

// A world box's extent in the sun's (orthographic) clip space.
void sun_extent(const Mat4& light_view_proj, const Bounds& b, Vec3& lo, Vec3& hi) {
    lo = Vec3(1e30f);
    hi = Vec3(-1e30f);
    for (int corner = 0; corner < 8; ++corner) {
        const Vec3 p((corner & 1) ? b.max.x : b.min.x, (corner & 2) ? b.max.y : b.min.y, (corner & 4) ? b.max.z : b.min.z);
        const Vec3 c = Vec3(light_view_proj * Vec4(p, 1.0f));
        lo = glm::min(lo, c);
        hi = glm::max(hi, c);
    }
}

// Whether that extent may reach into the part of the sun's view that its
// shadow map covers: outside it the map is never read (the shader counts
// such a point as sunlit), so the cheaper unshadowed shader draws the same
// picture.
bool in_sun_box(const Vec3& lo, const Vec3& hi) {
    // a margin for the shader's depth bias and for rounding
    return hi.x > -1.001f && lo.x < 1.001f && hi.y > -1.001f && lo.y < 1.001f && lo.z < 1.01f;
}

// The column (or row) of a grid over the sun's view, of `cells` a side, that
// a clip-space coordinate falls in; beyond the edges, the edge's.
int grid_cell(float clip, int cells) {
    const float f = (clip * 0.5f + 0.5f) * static_cast<float>(cells);
    if (!(f > 0)) return 0;
    return f >= static_cast<float>(cells - 1) ? cells - 1 : static_cast<int>(f);
}

// Under this many pixels across (the diagonal of its bounds) a mesh with a
// coarser cut is drawn in it. The curved primitives' coarser cut has half
// their segments: a ball's outline then lies within r(1 - cos(pi/8)) of the
// true one, 0.022 of that diagonal, so under 44 pixels across it is less
// than a pixel off. Each triangle left out is work the game's own thread
// would do on a software rasteriser.
constexpr float kCoarseBelowPixels = 44;

// People are drawn in their body's coarser cut under this many pixels across
// (the diagonal of their bones' padded bounds, about twice their height: 220 is
// a person some 100 pixels tall).
constexpr float kCoarsePersonBelowPixels = 220;

// Whether a skinned mesh's coarse cut still stands for it: on the same bones,
// the mesh not edited since it was loaded.
bool skinned_coarse_fits(const Mesh& m) {
    return m.coarse && m.version == 0 && m.skinned() && m.coarse->skinned() && m.positions.size() == m.coarse_of_vertices &&
           m.draw_ranges().size() == m.coarse->draw_ranges().size();
}

const Material& default_material() {
    static const Material m;
    return m;
}

}  // namespace

// --- 3D ---------------------------------------------------------------------------

void Renderer::gather(Engine& engine, const Mat4& view_proj, std::uint32_t mask, Vec3 eye, Casters casters,
                      std::vector<DrawItem>& out) {
    const bool shadow_pass = casters != Casters::None;
    RenderWorld* world = engine.find_system<RenderWorld>();
    if (!world) return;
    const Frustum frustum(view_proj);
    auto layer_visible = [&](const Component& c) { return (mask >> (c.game_object().layer() & 31)) & 1u; };
    auto material_of = [](const std::vector<std::shared_ptr<const Material>>& list, std::size_t i) -> const Material* {
        if (list.empty()) return &default_material();
        const auto& m = list[std::min(i, list.size() - 1)];
        return m ? m.get() : &default_material();
    };
    const float fogged_from = shadow_pass ? 1e30f : fogged_from_;
    const bool sun_box = !shadow_pass && shadow_strength_ > 0;
    auto add = [&](GpuMesh* gpu, const std::vector<std::shared_ptr<const Material>>& materials, const Mat4& model,
                   const SkinnedMeshRenderer* skinned, const Bounds& bounds, const void* owner, bool as_cast, bool see_through) {
        // See-through things sort by their middle; solid ones by their nearest
        // point, which tells a big square of scenery from a far one better.
        const Vec3 centre = bounds.empty() ? Vec3(0) : bounds.center();
        const float to_centre = glm::distance(centre, eye);
        const float to_nearest = bounds.empty() ? to_centre : glm::distance(glm::clamp(eye, bounds.min, bounds.max), eye);
        const std::vector<SubMesh>& ranges = gpu->ranges;
        // Its own shadow can only fall on a convex thing when it is drawn
        // in the very shape it casts.
        const bool shaded = !sun_box || may_be_shaded(bounds, owner, as_cast && gpu->convex);
        for (std::size_t i = 0; i < ranges.size(); ++i) {
            const Material* m = material_of(materials, i);
            if (shadow_pass && m->transparent) continue;
            if (to_nearest > fogged_from && !m->unlit) continue;   // all fog, the colour of the sky behind
            out.push_back({gpu, m, ranges[i].first, ranges[i].count, model, skinned, m->transparent ? to_centre : to_nearest, bounds,
                           shaded, owner, see_through && !shadow_pass});
        }
    };
    // The camera's pass: first the solid boxes that are drawn, then nothing wholly behind them.
    const bool occlude = !shadow_pass && options_.occlusion;
    if (occlude) {
        occlusion_.begin(view_proj);
        for (const MeshRenderer* r : world->meshes()) {
            if (r->occluders.empty() || !r->mesh || r->see_through || !layer_visible(*r)) continue;
            const bool opaque = std::none_of(r->materials.begin(), r->materials.end(),
                                             [](const auto& m) { return m && (m->transparent || m->cutout); });
            if (!opaque) continue;
            const Mat4 model = r->transform().local_to_world();
            const Bounds b = r->mesh->bounds.transformed(model);
            const float to_nearest = glm::distance(glm::clamp(eye, b.min, b.max), eye);
            if (to_nearest > fogged_from || (r->far_distance > 0 && to_nearest > r->far_distance && !r->far_mesh)) continue;
            for (const Mat4& box : r->occluders) occlusion_.add_box(model * box);
        }
    }
    auto hidden = [&](const Bounds& b) {
        if (!occlude || !occlusion_.hides(b)) return false;
        ++stats_.occluded;
        return true;
    };
    for (MeshRenderer* r : world->meshes()) {
        if (!r->mesh || !layer_visible(*r) || (shadow_pass && !r->cast_shadows)) continue;
        if ((casters == Casters::Static && !r->is_static) || (casters == Casters::Moving && r->is_static)) continue;
        const Mat4 model = r->transform().local_to_world();
        const Bounds b = r->mesh->bounds.transformed(model);
        if (!frustum.sees(b)) {
            if (!shadow_pass) ++stats_.culled;
            continue;
        }
        if (hidden(b)) continue;
        const std::shared_ptr<const Mesh>* drawn = &r->mesh;
        if (!shadow_pass && r->far_distance > 0 && glm::distance(glm::clamp(eye, b.min, b.max), eye) > r->far_distance) {
            if (!r->far_mesh) continue;
            drawn = &r->far_mesh;
        }
        // A curved primitive only a few pixels across in its coarser cut.
        if (!shadow_pass && (*drawn)->coarse_fits() &&
            glm::length(b.size()) * pixels_per_metre_at_1m_ < kCoarseBelowPixels * glm::distance(b.center(), eye))
            drawn = &(*drawn)->coarse;
        if (GpuMesh* g = gpu_mesh(*drawn)) add(g, r->materials, model, nullptr, b, r, drawn == &r->mesh, r->see_through);
    }
    for (SkinnedMeshRenderer* r : world->skinned()) {
        if (!r->mesh || !layer_visible(*r) || (shadow_pass && !r->cast_shadows) || casters == Casters::Static) continue;
        const Bounds b = pose_of(*r).bounds;
        if (!frustum.sees(b)) {
            if (!shadow_pass) ++stats_.culled;
            continue;
        }
        if (hidden(b)) continue;
        // A person small on screen in the body's coarser cut, on the same bones.
        const std::shared_ptr<const Mesh>* drawn = &r->mesh;
        if (!shadow_pass && skinned_coarse_fits(*r->mesh) &&
            glm::length(b.size()) * pixels_per_metre_at_1m_ < kCoarsePersonBelowPixels * glm::distance(b.center(), eye))
            drawn = &r->mesh->coarse;
        if (GpuMesh* g = gpu_mesh(*drawn)) add(g, r->materials, Mat4(1.0f), r, b, r, false, r->see_through);
    }
}

void Renderer::draw_items(std::vector<DrawItem>& items, const Mat4& view_proj, bool shadow_pass) {
    // Solid things grouped so that copies of one mesh in one material go in one
    // instanced draw; see-through things after them, farthest first.
    std::stable_sort(items.begin(), items.end(), [](const DrawItem& a, const DrawItem& b) {
        if (a.material->transparent != b.material->transparent) return !a.material->transparent;
        if (a.material->transparent) return a.distance > b.distance;
        if ((a.skinned != nullptr) != (b.skinned != nullptr)) return a.skinned == nullptr;
        if (a.material != b.material) return a.material < b.material;
        if (a.shaded != b.shaded) return a.shaded;
        if (a.see_through != b.see_through) return b.see_through;
        if (a.mesh != b.mesh) return a.mesh < b.mesh;
        if (a.first != b.first) return a.first < b.first;
        return a.distance < b.distance;
    });
    struct Batch {
        std::size_t item, instances, offset;
        std::size_t bones = 0;   // a skinned one's palette in the bone buffer, in matrices
        float sort_distance = 0;
    };
    std::vector<Batch> batches;
    instance_data_.clear();
    palettes_.clear();
    for (std::size_t i = 0; i < items.size();) {
        std::size_t j = i + 1;
        const DrawItem& a = items[i];
        if (!a.skinned && !a.material->transparent)
            while (j < items.size() && !items[j].skinned && items[j].material == a.material && items[j].mesh == a.mesh &&
                   items[j].shaded == a.shaded && items[j].see_through == a.see_through &&
                   items[j].first == a.first && items[j].count == a.count)
                ++j;
        batches.push_back({i, j - i, instance_data_.size()});
        for (std::size_t k = i; k < j; ++k) instance_data_.push_back(items[k].model);
        if (a.skinned) {
            // Every skinned draw's bones go in one buffer, sent once for the
            // pass; each draw binds its own part of it.
            const std::vector<Mat4>& bones = pose_of(*a.skinned).palette;
            std::size_t n = bones.size();
            if (n > static_cast<std::size_t>(max_bones)) {
                if (!warned_bones_) log_.error("renderer: a skinned mesh has more than 128 bones; the rest are not moved");
                warned_bones_ = true;
                n = max_bones;
            }
            const std::size_t at = (palettes_.size() + bone_align_ - 1) / bone_align_ * bone_align_;
            palettes_.resize(at);
            palettes_.insert(palettes_.end(), bones.begin(), bones.begin() + static_cast<std::ptrdiff_t>(n));
            batches.back().bones = at;
        }
        i = j;
    }
    if (batches.empty()) return;
    glBindBuffer(GL_ARRAY_BUFFER, instance_buffer_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instance_data_.size() * sizeof(Mat4)), instance_data_.data(), GL_STREAM_DRAW);
    if (!palettes_.empty()) {
        // Room for a whole block past the last palette: each draw binds as much as its shader declares.
        const std::size_t last = palettes_.size();
        palettes_.resize(last + max_bones, Mat4(1.0f));
        glBindBuffer(GL_UNIFORM_BUFFER, bone_buffer_);
        glBufferData(GL_UNIFORM_BUFFER, static_cast<GLsizeiptr>(palettes_.size() * sizeof(Mat4)), palettes_.data(), GL_STREAM_DRAW);
    }

    // Nearest first, so the depth test spares the shading of what is hidden;
    // the ground after what stands on it. The people go together, where the
    // nearest of them would: one switch of program to the skinned one and
    // back, not two for each of them.
    std::vector<std::pair<int, float>> people_at;   // by material order, the nearest person
    for (Batch& b : batches) {
        const DrawItem& x = items[b.item];
        b.sort_distance = x.distance;
        if (!x.skinned || x.material->transparent) continue;
        auto at = std::find_if(people_at.begin(), people_at.end(), [&](const auto& o) { return o.first == x.material->order; });
        if (at == people_at.end()) people_at.emplace_back(x.material->order, x.distance);
        else at->second = std::min(at->second, x.distance);
    }
    for (Batch& b : batches) {
        const DrawItem& x = items[b.item];
        if (!x.skinned || x.material->transparent) continue;
        for (const auto& [order, nearest] : people_at)
            if (order == x.material->order) b.sort_distance = nearest;
    }
    std::stable_sort(batches.begin(), batches.end(), [&](const Batch& a, const Batch& b) {
        const DrawItem& x = items[a.item];
        const DrawItem& y = items[b.item];
        if (x.material->transparent != y.material->transparent) return !x.material->transparent;
        if (x.material->transparent) return false;
        if (x.material->order != y.material->order) return x.material->order < y.material->order;
        if (a.sort_distance != b.sort_distance) return a.sort_distance < b.sort_distance;
        if ((x.skinned != nullptr) != (y.skinned != nullptr)) return x.skinned == nullptr;
        return x.distance < y.distance;
    });

    auto& p = *programs_;
    const Programs::Lit* current = nullptr;
    const Material* bound_material = nullptr;
    for (const Batch& batch : batches) {
        const DrawItem& item = items[batch.item];
        const Material& mat = *item.material;
        int bits = item.skinned ? Programs::Skinned : 0;
        if (shadow_pass) {
            bits |= Programs::Depth;
        } else {
            if (mat.transparent || mat.cutout) bits |= Programs::Cutout;
            if (mat.texture) bits |= Programs::Textured;
            if (mat.vertex_colors && item.mesh->has_colors) bits |= Programs::VertexColors;
            if (shadow_strength_ > 0 && !mat.unlit && item.shaded) bits |= Programs::Shadows;
            if (point_lights_ && !mat.unlit) bits |= Programs::PointLights;
            if (world_dim_ != 1.0f) bits |= Programs::Dimmed;
            if (item.see_through) bits |= Programs::SeeThrough;
        }
        const Programs::Lit* want = &p.get(log_, bits);
        if (want != current) {
            current = want;
            bound_material = nullptr;
            glUseProgram(current->id);
            glUniformMatrix4fv(current->view_proj, 1, GL_FALSE, &view_proj[0][0]);
            if (!shadow_pass && p.frame_uniforms_set[bits] != pass_) {
                p.frame_uniforms_set[bits] = pass_;
                set_pass_uniforms(bits);
            }
        }
        if (!shadow_pass && item.material != bound_material) {
            const Material& m = *item.material;
            bound_material = &m;
            glUniform4fv(current->color, 1, &m.color[0]);
            glUniform1f(current->two_sided, m.double_sided ? 1.0f : 0.0f);
            glUniform1f(current->unlit, m.unlit ? 1.0f : 0.0f);
            glUniform1f(current->alpha_cut, m.transparent ? 0.004f : 0.5f);
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D, gpu_texture(m.texture, true));
            glBindSampler(0, m.texture && !m.texture->smooth ? sampler_nearest_ : sampler_repeat_);
            if (m.double_sided) glDisable(GL_CULL_FACE);
            else glEnable(GL_CULL_FACE);
            if (m.transparent) {
                glEnable(GL_BLEND);
                glDepthMask(GL_FALSE);
            } else {
                glDisable(GL_BLEND);
                glDepthMask(GL_TRUE);
            }
        }
        glBindVertexArray(item.mesh->vao);
        if (item.skinned) {
            glBindBufferRange(GL_UNIFORM_BUFFER, bones_binding, bone_buffer_, static_cast<GLintptr>(batch.bones * sizeof(Mat4)),
                              static_cast<GLsizeiptr>(max_bones * sizeof(Mat4)));
        } else {
            glBindBuffer(GL_ARRAY_BUFFER, instance_buffer_);
            for (GLuint c = 0; c < 4; ++c)
                glVertexAttribPointer(6 + c, 4, GL_FLOAT, GL_FALSE, sizeof(Mat4),
                                      reinterpret_cast<void*>(batch.offset * sizeof(Mat4) + c * sizeof(Vec4)));
        }
        glDrawElementsInstanced(GL_TRIANGLES, static_cast<GLsizei>(item.count), GL_UNSIGNED_INT,
                                reinterpret_cast<void*>(std::size_t{item.first} * 4u), static_cast<GLsizei>(batch.instances));
        // A software rasteriser fills pixels only once work is handed over;
        // handing it over now and then lets its threads run alongside this
        // one. Not too often: each hand-over starts a new pass over the
        // screen's tiles; every third draw cost more than it won, and about
        // every 32nd did best in the world's busiest views.
        if (flush_every_ > 0 && ++draws_since_flush_ >= flush_every_) {
            glFlush();
            draws_since_flush_ = 0;
        }
        ++stats_.draw_calls;
        if (!shadow_pass) {
            stats_.instances += static_cast<int>(batch.instances);
            stats_.triangles += static_cast<int>(item.count / 3 * batch.instances);
        }
    }
    glBindVertexArray(0);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
}

void Renderer::shadow_pass(Engine& engine, const Camera& camera, Vec3 toward_sun) {
    const float distance = std::max(engine.system<RenderSettings>().shadow_distance, 1.0f);
    const Vec3 centre = camera.transform().position() + camera.transform().forward() * (distance * 0.45f);
    const float radius = distance * 0.6f;
    std::size_t statics = 0;
    if (RenderWorld* world = engine.find_system<RenderWorld>())
        for (const MeshRenderer* r : world->meshes()) statics += r->is_static && r->cast_shadows ? 1u : 0u;

    // The box the sun sees moves only when the view has moved well inside it,
    // so the picture of what stands still can be kept for many frames.
    const bool rebuild = !static_valid_ || statics != static_count_ || distance != static_distance_ ||
                         glm::dot(toward_sun, static_sun_) < 0.99999f || glm::distance(centre, static_centre_) > radius * 0.2f;
    if (rebuild) {
        const Vec3 up = std::abs(toward_sun.y) > 0.99f ? Vec3(0, 0, 1) : Vec3(0, 1, 0);
        const Mat4 rotation = glm::lookAtLH(Vec3(0.0f), -toward_sun, up);
        Vec3 c = Vec3(rotation * Vec4(centre, 1.0f));
        const float texel = 2.0f * radius / static_cast<float>(options_.shadow_map_size);
        c.x = std::floor(c.x / texel) * texel;
        c.y = std::floor(c.y / texel) * texel;
        const float reach_toward_sun = 60.0f;   // tall things behind the view still cast into it
        const Mat4 projection =
            glm::orthoLH_NO(c.x - radius, c.x + radius, c.y - radius, c.y + radius, c.z - radius - reach_toward_sun, c.z + radius);
        light_view_proj_ = projection * rotation;
        static_valid_ = true;
        static_count_ = statics;
        static_distance_ = distance;
        static_sun_ = toward_sun;
        static_centre_ = centre;
    }

    glViewport(0, 0, options_.shadow_map_size, options_.shadow_map_size);
    glDisable(GL_SCISSOR_TEST);
    glEnable(GL_DEPTH_TEST);   // without the test GL writes no depth at all
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    glEnable(GL_POLYGON_OFFSET_FILL);
    // Two steps of a 24-bit depth, the offset the map was tuned with, in the
    // 16-bit map's steps.
    glPolygonOffset(1.5f, 2.0f / 256.0f);
    glDisable(GL_CULL_FACE);   // thin props (planes, leaves) cast from both sides
    std::vector<DrawItem> items;
    std::vector<DrawItem> moving;
    gather(engine, light_view_proj_, camera.culling_mask, centre, statics > 0 ? Casters::Moving : Casters::All, moving);
    if (rebuild) {
        still_casters_.clear();
        still_caster_of_.clear();
        if (statics > 0) {
            gather(engine, light_view_proj_, camera.culling_mask, centre, Casters::Static, items);
            file_casters(items, true, still_casters_);
            for (std::size_t i = 0; i < still_casters_.size(); ++i) still_caster_of_[still_casters_[i].owner] = i;
        }
    }
    casters_ = still_casters_;
    file_casters(moving, false, casters_);
    build_caster_grid();
    const std::uint64_t signature = casters_signature(moving);
    if (!rebuild && moving_valid_ && signature == moving_signature_) {
        glDisable(GL_POLYGON_OFFSET_FILL);   // the map already holds this very picture
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return;
    }
    moving_signature_ = signature;
    moving_valid_ = true;
    if (rebuild && statics > 0) {
        glBindFramebuffer(GL_FRAMEBUFFER, static_fbo_);
        glClear(GL_DEPTH_BUFFER_BIT);
        draw_items(items, light_view_proj_, true);
        items.clear();
    }
    glBindFramebuffer(GL_FRAMEBUFFER, shadow_fbo_);
    // Only where moving casters were drawn last time, or are now, does the map
    // differ from the still part: that much is copied back (all of it when the
    // still part was redrawn, or when a caster's extent is not known).
    const GLint size = options_.shadow_map_size;
    const Texels now = texels_of(moving);
    const Texels whole{0, 0, size, size};
    const Texels area = rebuild || !moving_area_valid_ ? whole : now.joined(moving_area_);
    moving_area_ = now;
    moving_area_valid_ = true;
    if (!area.empty()) {
        glEnable(GL_SCISSOR_TEST);
        glScissor(area.x0, area.y0, area.x1 - area.x0, area.y1 - area.y0);
        if (statics > 0) {
            // Drawn rather than blitted: on a software rasteriser the blit
            // held this thread about half a millisecond longer (it seems to
            // wait for the work handed over before it).
            const Programs& p = *programs_;
            glUseProgram(p.depth_copy);
            glUniform4f(p.depth_copy_area, static_cast<float>(area.x0), static_cast<float>(area.y0), static_cast<float>(area.x1),
                        static_cast<float>(area.y1));
            glUniform2f(p.depth_copy_size, static_cast<float>(size), static_cast<float>(size));
            glActiveTexture(GL_TEXTURE2);
            glBindTexture(GL_TEXTURE_2D, static_texture_);
            glBindSampler(2, sampler_nearest_);
            glActiveTexture(GL_TEXTURE0);
            glDisable(GL_POLYGON_OFFSET_FILL);
            glDepthFunc(GL_ALWAYS);
            glBindVertexArray(p.no_vertices);
            glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
            glBindVertexArray(0);
            glDepthFunc(GL_LEQUAL);
            glEnable(GL_POLYGON_OFFSET_FILL);
        } else {
            glClear(GL_DEPTH_BUFFER_BIT);
        }
        glDisable(GL_SCISSOR_TEST);
    }
    draw_items(moving, light_view_proj_, true);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// The texels of the shadow map that the casters' bounds cover, a little wide.
Renderer::Texels Renderer::texels_of(const std::vector<DrawItem>& items) const {
    const int size = options_.shadow_map_size;
    Texels t{size, size, 0, 0};
    for (const DrawItem& it : items) {
        if (it.bounds.empty()) return {0, 0, size, size};
        for (int corner = 0; corner < 8; ++corner) {
            const Vec3 p((corner & 1) ? it.bounds.max.x : it.bounds.min.x, (corner & 2) ? it.bounds.max.y : it.bounds.min.y,
                         (corner & 4) ? it.bounds.max.z : it.bounds.min.z);
            const Vec4 c = light_view_proj_ * Vec4(p, 1.0f);
            const float x = (c.x / c.w * 0.5f + 0.5f) * static_cast<float>(size);
            const float y = (c.y / c.w * 0.5f + 0.5f) * static_cast<float>(size);
            t.x0 = std::min(t.x0, static_cast<int>(std::floor(x)) - 2);
            t.y0 = std::min(t.y0, static_cast<int>(std::floor(y)) - 2);
            t.x1 = std::max(t.x1, static_cast<int>(std::ceil(x)) + 2);
            t.y1 = std::max(t.y1, static_cast<int>(std::ceil(y)) + 2);
        }
    }
    t.x0 = std::clamp(t.x0, 0, size);
    t.y0 = std::clamp(t.y0, 0, size);
    t.x1 = std::clamp(t.x1, 0, size);
    t.y1 = std::clamp(t.y1, 0, size);
    return t;
}

void Renderer::file_casters(const std::vector<DrawItem>& items, bool exact, std::vector<CasterBox>& out) const {
    for (const DrawItem& it : items) {
        if (!out.empty() && out.back().owner == it.owner) continue;   // another part of the same mesh
        CasterBox c{it.owner, Vec3(-1e30f), Vec3(1e30f), it.bounds};
        if (it.bounds.empty()) {
            out.push_back(c);   // unknown: it may cover anything
            continue;
        }
        const std::shared_ptr<const Mesh> mesh = exact && !it.skinned ? it.mesh->source.lock() : nullptr;
        if (mesh && mesh->vertex_count() <= 4096) {
            // Where its points fall in the sun's view: a ball's box there is
            // a square round its disc, not round its bounding cube.
            const Mat4 to_sun = light_view_proj_ * it.model;
            c.lo = Vec3(1e30f);
            c.hi = Vec3(-1e30f);
            for (const Vec3& p : mesh->positions) {
                const Vec3 q = Vec3(to_sun * Vec4(p, 1.0f));
                c.lo = glm::min(c.lo, q);
                c.hi = glm::max(c.hi, q);
            }
        } else {
            sun_extent(light_view_proj_, it.bounds, c.lo, c.hi);
        }
        out.push_back(c);
    }
}

void Renderer::build_caster_grid() {
    constexpr int n = kCasterGrid;
    grid_start_.assign(n * n + 1, 0);
    auto each_cell = [&](const CasterBox& c, auto&& f) {
        for (int y = grid_cell(c.lo.y, n); y <= grid_cell(c.hi.y, n); ++y)
            for (int x = grid_cell(c.lo.x, n); x <= grid_cell(c.hi.x, n); ++x) f(y * n + x);
    };
    for (const CasterBox& c : casters_) each_cell(c, [&](int cell) { ++grid_start_[static_cast<std::size_t>(cell) + 1]; });
    for (int i = 0; i < n * n; ++i) grid_start_[static_cast<std::size_t>(i) + 1] += grid_start_[static_cast<std::size_t>(i)];
    grid_items_.resize(grid_start_.back());
    std::vector<std::uint32_t> fill(grid_start_.begin(), grid_start_.end() - 1);
    for (std::size_t i = 0; i < casters_.size(); ++i)
        each_cell(casters_[i], [&](int cell) { grid_items_[fill[static_cast<std::size_t>(cell)]++] = static_cast<std::uint32_t>(i); });
}

// Whether a surface within `b` may be darkened by the shadow map: some caster
// lies over it in the sun's view, nearer the sun than its farthest point (the
// thing itself counts unless it is convex). Outside every caster's box the
// map holds only what lies behind the surface, or nothing, and the lookup
// would count it sunlit.
bool Renderer::may_be_shaded(const Bounds& b, const void* owner, bool convex) const {
    if (b.empty() || grid_start_.empty()) return true;
    Vec3 lo, hi;
    sun_extent(light_view_proj_, b, lo, hi);
    if (!in_sun_box(lo, hi)) return false;
    // A still caster that has not moved since: its own tighter box.
    if (const auto at = still_caster_of_.find(owner); at != still_caster_of_.end()) {
        const CasterBox& own = still_casters_[at->second];
        if (own.bounds.min == b.min && own.bounds.max == b.max) {
            lo = own.lo;
            hi = own.hi;
        }
    }
    // The filtered lookup reads the texels next to a point's own; a little
    // more for rounding.
    const float margin = 6.0f / static_cast<float>(std::max(options_.shadow_map_size, 1));
    lo -= Vec3(margin, margin, 0);
    hi += Vec3(margin, margin, 1e-4f);
    constexpr int n = kCasterGrid;
    const int x0 = grid_cell(lo.x, n), x1 = grid_cell(hi.x, n), y0 = grid_cell(lo.y, n), y1 = grid_cell(hi.y, n);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const auto cell = static_cast<std::size_t>(y * n + x);
            for (std::uint32_t k = grid_start_[cell]; k < grid_start_[cell + 1]; ++k) {
                const CasterBox& c = casters_[grid_items_[k]];
                if (c.owner == owner && convex) continue;
                if (c.lo.z < hi.z && c.hi.x >= lo.x && c.lo.x <= hi.x && c.hi.y >= lo.y && c.lo.y <= hi.y) return true;
            }
        }
    return false;
}

const Renderer::Pose& Renderer::pose_of(const SkinnedMeshRenderer& r) {
    Pose& p = poses_[&r];
    if (p.frame != frame_) {
        p.frame = frame_;
        r.pose(&p.palette, &p.bounds);
    }
    return p;
}

// Everything that decides the moving casters' part of the shadow map: which
// meshes, where, and for skinned ones where each bone is.
std::uint64_t Renderer::casters_signature(const std::vector<DrawItem>& items) {
    std::uint64_t h = 1469598103934665603ull;
    auto mix = [&h](const void* data, std::size_t bytes) {
        const auto* b = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < bytes; ++i) h = (h ^ b[i]) * 1099511628211ull;
    };
    for (const DrawItem& it : items) {
        mix(&it.mesh, sizeof it.mesh);
        mix(&it.first, sizeof it.first);
        mix(&it.count, sizeof it.count);
        mix(&it.model, sizeof it.model);
        if (it.skinned) {
            const std::vector<Mat4>& bones = pose_of(*it.skinned).palette;
            mix(bones.data(), bones.size() * sizeof(Mat4));
        }
    }
    const std::size_t n = items.size();
    mix(&n, sizeof n);
    return h;
}

void Renderer::set_pass_uniforms(int bits) {
    const Programs::Lit& l = programs_->variants[bits];
    glUniformMatrix4fv(l.light_view_proj, 1, GL_FALSE, &light_view_proj_[0][0]);
    glUniform3fv(l.toward_sun, 1, &toward_sun_[0]);
    glUniform3fv(l.sun_color, 1, &sun_color_[0]);
    glUniform3fv(l.ambient, 1, &ambient_[0]);
    glUniform4fv(l.point_pos, max_point_lights, &point_pos_[0][0]);
    glUniform4fv(l.point_color, max_point_lights, &point_color_[0][0]);
    glUniform1f(l.shadow_strength, shadow_strength_);
    glUniform3fv(l.eye, 1, &eye_[0]);
    glUniform4fv(l.fog, 1, &fog_[0]);
    glUniform3fv(l.fog_color, 1, &fog_color_[0]);
    glUniform1f(l.dim, world_dim_);
}

}  // namespace engine
