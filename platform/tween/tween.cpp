/*
 * Runs every tween from one list, once a frame in the Tweens phase. A request appends a motion and
 * hands back its id, and the handle's setters look that id up again on each call. The step first
 * begins the motions that are due, dropping their rivals, then moves or finishes those that have
 * begun. Dropped and finished motions are only marked done; the list shrinks at the end of the
 * step, so indices hold while completion calls run.
 */
#include "platform/tween/tween.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

// Frame times are floats summed into a double clock; a duration of 0.3 s at
// 60 frames a second would otherwise arrive a frame late about half the time.
constexpr double kArrivalSlack = 1e-6;

int index_of(Axis axis) { return static_cast<int>(axis); }

}  // namespace

// --- The handle -----------------------------------------------------------------

Tween& Tween::time(float seconds) {
    if (auto* m = owner_->find(id_)) {
        // Negative or non-finite times become 0, which arrives in the same step the tween begins.
        // The later of time() and speed() wins.
        m->duration = std::isfinite(seconds) ? std::max(seconds, 0.0f) : 0.0f;
        m->by_speed = false;
    }
    return *this;
}

Tween& Tween::speed(float units_per_second) {
    if (auto* m = owner_->find(id_)) {
        // Only stored here: begin() checks it and turns it into a duration, so a call after the
        // tween has begun no longer changes its pace.
        m->speed = units_per_second;
        m->by_speed = true;
    }
    return *this;
}

Tween& Tween::ease(Ease curve) {
    if (auto* m = owner_->find(id_)) m->curve = curve;
    return *this;
}

Tween& Tween::delay(float seconds) {
    // Read only until the tween begins; later changes have no effect.
    if (auto* m = owner_->find(id_)) m->wait = std::isfinite(seconds) ? std::max(seconds, 0.0f) : 0.0f;
    return *this;
}

Tween& Tween::loop(bool on) {
    // Switching a loop off after its first round makes it finish at the next step, because elapsed
    // time is counted from the very beginning.
    if (auto* m = owner_->find(id_)) m->looping = on;
    return *this;
}

Tween& Tween::on_complete(std::string operation) {
    if (auto* m = owner_->find(id_)) {
        m->complete_operation = std::move(operation);
        m->complete_target = m->object;
    }
    return *this;
}

Tween& Tween::on_complete(std::string operation, GameObject& target) {
    if (auto* m = owner_->find(id_)) {
        m->complete_operation = std::move(operation);
        m->complete_target = &target;
    }
    return *this;
}

bool Tween::running() const {
    const auto* m = owner_->find(id_);
    // A motion marked done stays in the list until the step ends, so finding it is not enough.
    return m && owner_->live(*m);
}

// --- Requests -------------------------------------------------------------------

Tweens::Tweens(Engine& engine) : engine_(engine) {
    engine_.add_hook(Phase::Tweens, [this] { step(); }, hook_order::tweens, "tweens");
}

// Axis::X is a filler here, since whole-vector kinds never read the axis. Single-value kinds put
// their target in x whichever axis they drive.
Tween Tweens::move_to(GameObject& o, Vec3 p) { return add(o, Kind::MoveWorld, Axis::X, p); }
Tween Tweens::move_local_to(GameObject& o, Vec3 p) { return add(o, Kind::MoveLocal, Axis::X, p); }
Tween Tweens::move_axis(GameObject& o, Axis a, float v) { return add(o, Kind::MoveWorldAxis, a, {v, 0, 0}); }
Tween Tweens::move_local_axis(GameObject& o, Axis a, float v) { return add(o, Kind::MoveLocalAxis, a, {v, 0, 0}); }
Tween Tweens::scale_to(GameObject& o, Vec3 s) { return add(o, Kind::Scale, Axis::X, s); }
Tween Tweens::rotate_local_axis(GameObject& o, Axis a, float deg) { return add(o, Kind::RotateLocalAxis, a, {deg, 0, 0}); }
Tween Tweens::rotate_world_y(GameObject& o, float deg) { return add(o, Kind::RotateWorldY, Axis::Y, {deg, 0, 0}); }

Tween Tweens::add(GameObject& object, Kind kind, Axis axis, Vec3 to) {
    Motion m;
    m.id = next_id_++;
    m.object = &object;
    m.kind = kind;
    m.axis = axis;
    m.to = to;
    // A tween asked for in a completion call is stamped with the current frame's time, so although
    // it begins a frame later it loses no motion time.
    m.asked_at = engine_.time().time;
    motions_.push_back(std::move(m));
    // The handle keeps an id, not a pointer, because the vector may move its elements as it grows.
    return Tween(*this, motions_.back().id);
}

void Tweens::stop(GameObject& object) {
    // Marking instead of erasing lets a completion call stop objects while step() is walking the
    // list.
    for (Motion& m : motions_)
        if (m.object == &object) m.done = true;
}

bool Tweens::is_tweening(const GameObject& object) const {
    return std::any_of(motions_.begin(), motions_.end(),
                       [&](const Motion& m) { return live(m) && m.object.get() == &object; });
}

std::size_t Tweens::count() const {
    return static_cast<std::size_t>(
        std::count_if(motions_.begin(), motions_.end(), [&](const Motion& m) { return live(m); }));
}

Tweens::Motion* Tweens::find(std::uint64_t id) {
    return const_cast<Motion*>(static_cast<const Tweens*>(this)->find(id));
}

const Tweens::Motion* Tweens::find(std::uint64_t id) const {
    // Binary search relies on the list being sorted by id: add() appends growing ids and erasing
    // keeps the order. The pointer found holds only until the list next changes.
    auto it = std::lower_bound(motions_.begin(), motions_.end(), id,
                               [](const Motion& m, std::uint64_t wanted) { return m.id < wanted; });
    return it != motions_.end() && it->id == id ? &*it : nullptr;
}

// Motions with the same property compete. All four move kinds count as position, so a tween of X
// and one of Y on the same object cannot run together: the later one to begin drops the other.
Tweens::Property Tweens::property_of(Kind kind) {
    switch (kind) {
        case Kind::Scale: return Property::Scale;
        case Kind::RotateLocalAxis:
        case Kind::RotateWorldY: return Property::Rotation;
        default: return Property::Position;
    }
}

// --- The frame step ---------------------------------------------------------------

void Tweens::step() {
    const double now = engine_.time().time;
    // Tweens asked for from a completion call wait for the next frame; a chain of
    // zero-length moves would otherwise never let the frame end.
    const std::size_t n = motions_.size();

    // Begin everything that is due before anything moves, so that of several
    // requests for one property in a frame only the last ever touches it.
    for (std::size_t i = 0; i < n; ++i) {
        Motion& m = motions_[i];
        if (m.done || m.begun) continue;
        GameObject* object = m.object.get();
        if (!object) {
            m.done = true;
            continue;
        }
        if (now < m.asked_at + static_cast<double>(m.wait) - kArrivalSlack) continue;
        // Drops whatever is running on this property and any older request still waiting, but
        // spares newer ones that wait. With A asked first and delayed 2 s and B asked second
        // without delay, B drops A at once; with the delays swapped, A runs until B begins.
        for (std::size_t j = 0; j < n; ++j)
            if (j != i && !motions_[j].done && motions_[j].object == object &&
                property_of(motions_[j].kind) == property_of(m.kind) &&
                (motions_[j].begun || motions_[j].id < m.id))
                motions_[j].done = true;
        begin(m, *object);
    }

    for (std::size_t i = 0; i < n; ++i) {
        // This reference may dangle once finish() has sent its message, as the handler can grow
        // the list; the loop then goes straight on to the next index.
        Motion& m = motions_[i];
        if (m.done || !m.begun) continue;
        GameObject* object = m.object.get();
        if (!object) {
            m.done = true;
            continue;
        }
        // Can be a hair below zero because of the slack on beginning; ease() turns that into 0.
        const double elapsed = now - m.began_at;
        const double duration = static_cast<double>(m.duration);
        if (!m.looping && elapsed >= duration - kArrivalSlack) {
            finish(i, *object);
            continue;
        }
        double t = 1.0;
        // A loop of 2 s at 5 s elapsed is 1 s into its round, so t = 0.5. A loop with no duration
        // keeps t = 1 and rests on its target, avoiding a division by zero.
        if (duration > 0) t = (m.looping ? std::fmod(elapsed, duration) : elapsed) / duration;
        const float e = ease(m.curve, static_cast<float>(t));
        // Back and elastic curves leave 0..1, so the value may pass the target: from 2 to 10 with
        // e = 1.1 gives 10.8.
        apply(m, *object, m.from + (m.to - m.from) * e);
    }

    std::erase_if(motions_, [](const Motion& m) { return m.done; });
}

void Tweens::begin(Motion& m, GameObject& object) {
    const Transform& tr = object.transform();
    const int a = index_of(m.axis);
    switch (m.kind) {
        case Kind::MoveWorld: m.from = tr.position(); break;
        case Kind::MoveLocal: m.from = tr.local_position(); break;
        case Kind::MoveWorldAxis: m.from = {tr.position()[a], 0, 0}; break;
        case Kind::MoveLocalAxis: m.from = {tr.local_position()[a], 0, 0}; break;
        case Kind::Scale: m.from = tr.local_scale(); break;
        case Kind::RotateLocalAxis:
            // All three angles are kept, because apply() writes the whole set each frame from this
            // copy.
            m.start_euler = tr.local_euler_angles();
            m.from = {m.start_euler[a], 0, 0};
            break;
        case Kind::RotateWorldY:
            m.start_rotation = tr.rotation();
            m.from = {tr.euler_angles().y, 0, 0};
            break;
    }
    m.begun = true;
    // The time it was due, not this frame's: a delay that ends mid-frame has
    // already used part of the frame for moving.
    m.began_at = m.asked_at + static_cast<double>(m.wait);
    if (!m.by_speed) return;
    // Written as a negated comparison so that NaN is caught along with zero and negative speeds.
    if (!(m.speed > 0.0f) || !std::isfinite(m.speed)) {
        engine_.log().error("tween on '" + object.name() + "' has speed " + std::to_string(m.speed) +
                            " and cannot get anywhere; it is dropped");
        m.done = true;
        return;
    }
    // Single-value kinds differ only in x, so the length is the plain distance: 0 to 1080 degrees
    // at 175 a second takes about 6.17 s. No distance gives 0 and arrives in this step.
    m.duration = glm::length(m.to - m.from) / m.speed;
}

void Tweens::apply(const Motion& m, GameObject& object, Vec3 v) {
    Transform& tr = object.transform();
    const int a = index_of(m.axis);
    switch (m.kind) {
        case Kind::MoveWorld: tr.set_position(v); break;
        case Kind::MoveLocal: tr.set_local_position(v); break;
        case Kind::MoveWorldAxis: {
            Vec3 p = tr.position();
            p[a] = v.x;
            tr.set_position(p);
            break;
        }
        case Kind::MoveLocalAxis: {
            Vec3 p = tr.local_position();
            p[a] = v.x;
            tr.set_local_position(p);
            break;
        }
        case Kind::Scale: tr.set_local_scale(v); break;
        case Kind::RotateLocalAxis: {
            Vec3 e = m.start_euler;
            e[a] = v.x;
            tr.set_local_euler_angles(e);
            break;
        }
        // Turns the starting rotation by the heading gained so far, which carries any tilt along.
        // From 30 to 120 at halfway, v.x is 75 and the turn is 45.
        case Kind::RotateWorldY: tr.set_rotation(quat_angle_axis(v.x - m.from.x, vec3_up) * m.start_rotation); break;
    }
}

void Tweens::finish(std::size_t index, GameObject& object) {
    Motion& m = motions_[index];
    // The target itself, not start + distance * 1, which can miss by a rounding.
    apply(m, object, m.to);
    // Set before the message goes out, so the handler already sees this tween as not running.
    m.done = true;
    // The handler may ask for tweens and grow the list: nothing of m after this.
    const std::string operation = m.complete_operation;
    const Ref<GameObject> target = m.complete_target;
    if (operation.empty()) return;
    // The target may have been destroyed since it was named; then nothing is sent.
    if (GameObject* t = target.get()) t->send_message(operation);
}

}  // namespace engine
