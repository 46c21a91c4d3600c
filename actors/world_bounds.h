#pragma once
// Nobody leaves the world. Walls and fences are meant to hold everyone in;
// when content has a hole, whoever gets out of the box, or sinks below the
// ground, is put back where they last stood safely, with one warning in the
// log naming them.
#include <functional>
#include <vector>

#include "platform/core/engine.h"

class world_bounds : public engine::Component {
public:
    engine::Vec3 box_min{-100, -20, -100}, box_max{100, 100, 100};
    // The ground under a point, when the scene can say; below it by `sink`
    // counts as fallen through.
    std::function<float(float, float)> ground;
    float sink = 1.5f;
    // Who is watched: everyone with one of these tags.
    std::vector<const char*> tags{"Player", "Enemy", "Boss", "CompanionAI"};
    // Where someone goes who never stood safely (spawned outside).
    engine::Vec3 fallback{0.0f};

    void update() override;

    bool inside(engine::Vec3 p) const;
    std::size_t put_back_count() const { return put_back_; }

private:
    struct Watched {
        engine::Ref<engine::GameObject> who;
        engine::Vec3 safe{0.0f};
        bool known = false;
    };
    void refresh();
    bool standing(const engine::GameObject& who, engine::Vec3 p) const;
    void put_back(Watched& w);
    std::vector<Watched> watched_;
    float refresh_in_ = 0, safe_in_ = 0;
    std::size_t put_back_ = 0;
};
