#pragma once
// Particles and point lights: the sparks, dust and smoke that show a hit or a
// shot, and the short flash of light at a muzzle.
//
//   ParticleBurst sparks;                        // what one burst looks like
//   sparks.count = 14; sparks.speed = {2, 6};
//   engine.system<ParticleWorld>().burst(sparks, hit_point, quat_look_rotation(normal));
//
//   auto& smoke = obj.add_component<ParticleSystem>();   // an emitter on an object
//   smoke.effect = sparks;  smoke.rate = 30;  smoke.play();
//
//   auto& flash = muzzle.add_component<PointLight>();   // lights what is near while enabled
//
// Every particle lives in world space (an emitter that moves leaves its trail
// behind) and is drawn as a camera-facing square, fading and growing by its
// colour and size over life. The world keeps a budget: at most `max_live`
// particles at once and `spawn_budget` new ones per frame, so a storm of hits
// costs a bounded frame. None of this needs a GL context; the renderer draws
// what the world holds.
#include <cstdint>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/random.h"

namespace engine {

struct FloatRange {
    float min = 0, max = 0;
};

// The look and motion of the particles of one burst or stream.
struct ParticleBurst {
    int count = 12;                         // particles per burst
    FloatRange lifetime{0.25f, 0.5f};       // seconds
    FloatRange speed{1, 3};                 // metres per second at birth
    float spread = 35;                      // degrees either side of the forward direction (180: all round)
    float gravity = 0;                      // × the world's 9.81 m/s², downward
    float drag = 0;                         // per second
    Vec4 start_color{1, 0.9f, 0.5f, 1};
    Vec4 end_color{1, 0.4f, 0.1f, 0};       // alpha 0: it fades out
    FloatRange start_size{0.05f, 0.08f};    // metres across
    float end_size = 0.02f;
    bool additive = true;                   // glows (sparks, flashes); off: blended (dust, smoke)
};

struct Particle {
    Vec3 position{0.0f};
    Vec3 velocity{0.0f};
    float age = 0, lifetime = 1;
    float start_size = 0.1f, end_size = 0.1f;
    float gravity = 0, drag = 0;
    Vec4 start_color{1.0f}, end_color{1.0f};
    bool additive = true;

    float life() const { return lifetime > 0 ? age / lifetime : 1.0f; }
    Vec4 color() const;
    float size() const;
};

class PointLight;

class ParticleWorld : public EngineSystem {
public:
    explicit ParticleWorld(Engine& engine);

    std::size_t max_live = 6000;
    int spawn_budget = 1500;   // new particles per frame; what is over is dropped

    // Emits at once (within the frame's budget); returns how many were made.
    int burst(const ParticleBurst& effect, Vec3 position, Quat rotation, int count = -1);

    const std::vector<Particle>& particles() const { return live_; }
    std::size_t live() const { return live_.size(); }
    int dropped_this_frame() const { return dropped_; }
    // Ages and moves every particle; the engine calls it once a frame (after
    // everything that moves emitters), and tests may call it directly.
    void step(float dt);

    // The enabled point lights, nearest first to `eye`, at most `n`.
    std::vector<const PointLight*> nearest_lights(Vec3 eye, std::size_t n) const;
    const std::vector<PointLight*>& lights() const { return lights_; }

private:
    friend class PointLight;
    friend class ParticleSystem;
    Vec3 random_direction(Quat rotation, float spread_degrees);

    Engine& engine_;
    Random random_{0x5eed};   // its own draws: effects never shift the game's randomness
    std::vector<Particle> live_;
    std::vector<PointLight*> lights_;
    std::uint64_t frame_ = ~0ull;
    int spawned_ = 0, dropped_ = 0;
};

// An emitter on an object: bursts and streams from its position, along its forward direction.
class ParticleSystem : public Component {
public:
    ParticleBurst effect;
    float rate = 0;            // particles per second while playing (a stream); 0: bursts only
    float duration = 0;        // seconds a stream plays before it stops by itself; 0: until stopped
    bool play_on_awake = false;
    bool burst_on_play = true; // play() also emits one burst of effect.count

    void play();
    void stop();
    bool is_playing() const { return playing_; }
    void emit(int count);

    void on_enable() override;
    void update() override;

private:
    bool playing_ = false;
    float played_ = 0;
    float owed_ = 0;   // fractional particles carried between frames
};

// A light that shines from a point over a short reach, while it is enabled (a
// muzzle flash). The renderer lights surfaces with the few nearest to the camera.
class PointLight : public Component {
public:
    Vec3 color{1, 0.75f, 0.4f};
    float intensity = 2.5f;
    float range = 6;   // metres; nothing past it is lit

    void on_enable() override;
    void on_disable() override;
};

}  // namespace engine
