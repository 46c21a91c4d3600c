#pragma once
// How a surface looks: a colour, optionally times a texture and the mesh's
// vertex colours, lit by the sun and the ambient light unless unlit.
#include <memory>
#include <string>

#include "platform/core/math.h"
#include "platform/core/texture.h"

namespace engine {

struct Material {
    std::string name;
    Vec4 color{1.0f};                          // linear 0..1; alpha < 1 needs `transparent`
    std::shared_ptr<const Texture> texture;    // null: colour only
    bool vertex_colors = false;                // multiply by the mesh's colours
    bool unlit = false;                        // markers, skies, screens: no light, no fog
    bool transparent = false;                  // blended, drawn after the solid world
    bool cutout = false;                       // solid, with holes where the texture's alpha is below half
    bool double_sided = false;
    // Solid surfaces draw by order, then nearest first. What everything else
    // stands on (the ground) goes after the rest, so the parts of it that
    // they hide fail the depth test instead of being shaded and covered.
    static constexpr int kUnderfoot = 1;
    int order = 0;

    static std::shared_ptr<Material> colored(Vec4 color, std::string name = {}) {
        auto m = std::make_shared<Material>();
        m->color = color;
        m->name = std::move(name);
        return m;
    }
};

}  // namespace engine
