/*
 * Keeps the live particles of all emitters in one pool. An emitter's update turns its rate into
 * whole counts and passes them to burst, which fills live_ within a per-frame and a total limit;
 * the hook set in the constructor then runs step to age, move and remove them. Particles carry
 * copies of the effect's values, so stopping an emitter leaves those in flight alone. Enabled
 * point lights list themselves in the same world, where nearest_lights chooses among them.
 */
#include "platform/render/particles.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

namespace engine {

namespace {

Vec4 mix4(Vec4 a, Vec4 b, float t) { return a + (b - a) * t; }

// An empty or reversed range yields min and draws no random number.
float pick(Random& r, FloatRange range) {
    return range.max > range.min ? r.range(range.min, range.max) : range.min;
}

}  // namespace

Vec4 Particle::color() const { return mix4(start_color, end_color, std::clamp(life(), 0.0f, 1.0f)); }
float Particle::size() const { return start_size + (end_size - start_size) * std::clamp(life(), 0.0f, 1.0f); }

// --- The world ------------------------------------------------------------------------

ParticleWorld::ParticleWorld(Engine& engine) : engine_(engine) {
    // After the aim pass and everything else that moves emitters and fires shots.
    engine.add_hook(Phase::AfterLate, [this] { step(engine_.time().delta); }, 1000);
}

Vec3 ParticleWorld::random_direction(Quat rotation, float spread_degrees) {
    // Uniform over the cap of the cone: cos θ uniform in [cos spread, 1].
    const float spread = glm::radians(std::clamp(spread_degrees, 0.0f, 180.0f));
    // The cone's axis is local +z. A spread of 60 draws cosines from 0.5 to 1, 0 gives the axis
    // alone and 180 the full sphere; drawing the angle evenly instead would crowd the axis.
    const float cos_t = random_.range(std::cos(spread), 1.0f);
    const float sin_t = std::sqrt(std::max(0.0f, 1.0f - cos_t * cos_t));
    const float phi = random_.range(0.0f, 6.2831853f);
    const Vec3 local{sin_t * std::cos(phi), sin_t * std::sin(phi), cos_t};
    return rotation * local;
}

int ParticleWorld::burst(const ParticleBurst& effect, Vec3 position, Quat rotation, int count) {
    // The first burst of a new frame resets the counts, so all emitters share one frame's budget.
    if (frame_ != engine_.time().frame) {
        frame_ = engine_.time().frame;
        spawned_ = dropped_ = 0;
    }
    // A negative count asks for the effect's own number; zero makes none.
    const int wanted = std::max(0, count < 0 ? effect.count : count);
    const int room_frame = std::max(0, spawn_budget - spawned_);
    // Compared before subtracting, as an unsigned difference would wrap if max_live fell below the
    // live count.
    const int room_live = static_cast<int>(max_live > live_.size() ? max_live - live_.size() : 0);
    // Wanting 50 with room for 30 this frame and 20 in the pool makes 20 and counts 30 as dropped;
    // those are not made up later.
    const int made = std::min({wanted, room_frame, room_live});
    dropped_ += wanted - made;
    spawned_ += made;
    for (int i = 0; i < made; ++i) {
        Particle p;
        p.position = position;
        p.velocity = random_direction(rotation, effect.spread) * pick(random_, effect.speed);
        p.lifetime = std::max(0.01f, pick(random_, effect.lifetime));
        p.start_size = pick(random_, effect.start_size);
        p.end_size = effect.end_size;
        p.gravity = effect.gravity;
        p.drag = effect.drag;
        p.start_color = effect.start_color;
        p.end_color = effect.end_color;
        p.additive = effect.additive;
        live_.push_back(p);
    }
    return made;
}

void ParticleWorld::step(float dt) {
    if (dt <= 0) return;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < live_.size(); ++i) {
        Particle p = live_[i];
        p.age += dt;
        // A dead particle is not copied down, so survivors close the gaps in one pass and keep
        // their order.
        if (p.age >= p.lifetime) continue;
        p.velocity.y -= 9.81f * p.gravity * dt;
        // Drag 5 over 0.1 s halves the velocity; over 0.3 s the factor would be -0.5, and the
        // floor of 0 stops the particle instead of reversing it.
        if (p.drag > 0) p.velocity *= std::max(0.0f, 1.0f - p.drag * dt);
        p.position += p.velocity * dt;
        live_[kept++] = p;
    }
    live_.resize(kept);
}

std::vector<const PointLight*> ParticleWorld::nearest_lights(Vec3 eye, std::size_t n) const {
    std::vector<const PointLight*> out;
    for (const PointLight* l : lights_)
        if (l->intensity > 0 && l->range > 0) out.push_back(l);
    // Measured to the edge of the light's reach: range 8 at 10 units (2) comes before range 1 at 5
    // units (4).
    auto distance = [eye](const PointLight* l) { return glm::length(l->transform().position() - eye) - l->range; };
    std::sort(out.begin(), out.end(), [&](const PointLight* a, const PointLight* b) { return distance(a) < distance(b); });
    if (out.size() > n) out.resize(n);
    return out;
}

// --- Emitters ---------------------------------------------------------------------------

void ParticleSystem::on_enable() {
    if (play_on_awake) play();
}

void ParticleSystem::play() {
    playing_ = true;
    played_ = 0;
    owed_ = 0;
    if (burst_on_play) emit(effect.count);
}

void ParticleSystem::stop() { playing_ = false; }

void ParticleSystem::emit(int count) {
    engine().system<ParticleWorld>().burst(effect, transform().position(), transform().rotation(), count);
}

void ParticleSystem::update() {
    if (!playing_) return;
    const float dt = time().delta;
    played_ += dt;
    if (rate > 0) {
        // Carries the fraction between frames: at 0.48 a frame the third reaches 1.44, emits one
        // and keeps 0.44.
        owed_ += rate * dt;
        const int n = static_cast<int>(owed_);
        owed_ -= static_cast<float>(n);
        if (n > 0) emit(n);
    }
    // Checked after emitting, so the closing frame still emits. With a positive rate, a duration
    // of zero runs until stop().
    if (duration > 0 && played_ >= duration) playing_ = false;
    if (rate <= 0) playing_ = false;   // a burst-only emitter is done once it has burst
}

// --- Point lights -------------------------------------------------------------------------

void PointLight::on_enable() { engine().system<ParticleWorld>().lights_.push_back(this); }

// The list holds plain pointers that nearest_lights reads through, so a light must leave it before
// it is destroyed.
void PointLight::on_disable() {
    auto& list = engine().system<ParticleWorld>().lights_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

}  // namespace engine
