#include "app/runner/bots.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "app/runner/runner.h"
#include "platform/kit/character.h"
#include "platform/nav/nav_world.h"
#include "platform/ui/touch_controls.h"

namespace runner {

namespace {

using engine::GameObject;
using engine::Vec2;
using engine::Vec3;

bool number(const std::string& s, double& out) {
    const char* end = s.data() + s.size();
    auto r = std::from_chars(s.data(), end, out);
    return r.ec == std::errc{} && r.ptr == end && std::isfinite(out);
}
// The same limits as the built-in commands: a bot ends within a day, and
// throws a whole number of balls a day's throwing could hold.
constexpr double kMaxSeconds = 86400, kMaxShots = 100000;
bool number_in(const std::string& s, double lo, double hi, double& out) {
    return number(s, out) && out >= lo && out <= hi;
}

bool check_fight(const Command& c, std::string& error) {
    double seconds = 0;
    if (c.args.size() < 2 || c.args.size() > 4 || !number_in(c.args[0], 0, kMaxSeconds, seconds)) {
        error = "usage: fight SECONDS CONTROL [GUARD|-] [UNTIL] (SECONDS 0 to 86400)";
        return false;
    }
    return true;
}

bool check_sling(const Command& c, std::string& error) {
    double shots = 0, seconds = 0;
    if (c.args.size() < 4 || c.args.size() > 5 || !number_in(c.args[2], 0, kMaxShots, shots) ||
        shots != std::floor(shots) || (c.args.size() > 4 && !number_in(c.args[4], 0, kMaxSeconds, seconds))) {
        error = "usage: sling TAG CONTROL SHOTS MARKER [SECONDS] (SHOTS a whole 0 to 100000, SECONDS 0 to 86400)";
        return false;
    }
    return true;
}

Vec3 flat(Vec3 v) { return {v.x, 0, v.z}; }
float flat_distance(Vec3 a, Vec3 b) { return glm::length(flat(a - b)); }
double round3(double v) { return std::round(v * 1000.0) / 1000.0; }

// What every bot needs to see and touch.
struct Eyes {
    explicit Eyes(Runner& runner) : r(runner) {}
    Runner& r;
    engine::Engine& e() { return r.engine(); }
    GameObject* hero() { return e().find_with_tag("Player"); }
    GameObject* camera() { return e().find_with_tag("MainCamera"); }
    bool frozen() { return e().time().time_scale <= 0; }
    bool down(GameObject* o) {
        auto* c = o ? o->get_component<engine::Character>() : nullptr;
        return c && c->isDead;
    }
    float health(GameObject* o) {
        auto* c = o ? o->get_component<engine::Character>() : nullptr;
        return c ? c->currentHealth : 0.0f;
    }
    // Which way to push to get from `from` to `to` round the fences and walls
    // between, as a player who knows the school would: along the walkable
    // ground's shortest way when there is one (and the goal is not close), else
    // straight at it.
    Vec3 way(Vec3 from, Vec3 to) {
        if (flat_distance(from, to) > 3.0f) {
            const engine::NavPath path = e().system<engine::NavWorld>().find_path(from, to);
            if (path.status != engine::NavPathStatus::Invalid)
                for (const Vec3& corner : path.corners)
                    if (flat_distance(corner, from) > 0.5f) return corner - from;
        }
        return to - from;
    }
    // The stick that walks the hero along a world direction, as seen from the camera.
    void steer(Vec3 world_dir, float strength = 1) {
        GameObject* cam = camera();
        Vec3 d = flat(world_dir);
        if (!cam || glm::length(d) < 1e-4f) {
            e().input().set_move({0, 0});
            return;
        }
        d = glm::normalize(d);
        Vec3 f = flat(cam->transform().forward());
        if (glm::length(f) < 1e-4f) f = {0, 0, 1};
        f = glm::normalize(f);
        Vec3 right = flat(cam->transform().right());
        right = glm::length(right) > 1e-4f ? glm::normalize(right) : Vec3(f.z, 0, -f.x);
        e().input().set_move({glm::dot(d, right) * strength, glm::dot(d, f) * strength});
    }
    void stop() { e().input().set_move({0, 0}); }
    // Presses the virtual button of an on-screen control, as a thumb on it
    // would; a control that is not on screen cannot be pressed.
    bool press(const std::string& control) {
        GameObject* o = e().find(control);
        auto* b = o ? o->get_component<engine::ui::TouchButton>() : nullptr;
        if (!b) return false;
        e().input().press_button(b->button);
        held = b->self<engine::ui::TouchButton>();
        return true;
    }
    engine::Ref<engine::ui::TouchButton> held;   // let go after the frame that saw it
    void release(const std::string& control) {
        GameObject* o = e().find_including_inactive(control);
        if (auto* b = o ? o->get_component<engine::ui::TouchButton>() : nullptr) e().input().release_button(b->button);
    }
    // One frame, with the presses of the previous one let go first.
    void frame() {
        r.advance(1);
        if (engine::ui::TouchButton* b = held.get()) e().input().release_button(b->button);
        held = {};
    }
};

// fight SECONDS CONTROL [GUARD] [UNTIL]: goes for the nearest standing enemy
// and hits it with CONTROL; with GUARD ("-" for none) keeps a step behind that friend
// and takes on only the enemies that come near them. Ends when the game
// freezes, the hero falls, UNTIL is on screen, SECONDS run out, or (without a
// friend to guard) no enemy has been seen for sixteen seconds (longer than
// the pause between two waves).
bool fight(Runner& r, const Command& c, std::string& error) {
    if (!check_fight(c, error)) return false;
    double seconds = 0;
    number(c.args[0], seconds);
    const std::string control = c.args[1];
    const std::string guard_name = c.args.size() > 2 && c.args[2] != "-" ? c.args[2] : "";
    const std::string until = c.args.size() > 3 ? c.args[3] : "";
    constexpr float kReach = 1.1f, kGuardRadius = 9.0f, kStayBehind = 1.8f, kStayBy = 1.0f, kSwingEvery = 0.4f,
                    kIdleEnd = 16.0f;
    Eyes eyes{r};
    const float dt = static_cast<float>(r.options().frame_time);
    const auto frames = static_cast<std::uint64_t>(seconds / r.options().frame_time);
    float since_swing = 1e9f, idle = 0;
    int swings = 0, refused = 0;
    std::map<std::string, int> engaged;
    engine::Ref<GameObject> focus;
    std::string why = "time";
    for (std::uint64_t i = 0; i < frames; ++i) {
        if (r.engine().has_quit()) { why = "quit"; break; }
        if (eyes.frozen()) { why = "frozen"; break; }
        GameObject* hero = eyes.hero();
        if (!hero || eyes.down(hero)) { why = "hero-down"; break; }
        if (!until.empty() && r.engine().find(until)) { why = "until"; break; }
        GameObject* guard = guard_name.empty() ? nullptr : r.engine().find(guard_name);
        const Vec3 me = hero->transform().position();
        GameObject* target = nullptr;
        float best = std::numeric_limits<float>::infinity();
        // Keep on the one she is fighting unless another is much nearer.
        GameObject* current = focus.get();
        const float current_d = current && current->compare_tag("Enemy") && !eyes.down(current)
                                    ? flat_distance(current->transform().position(), me)
                                    : std::numeric_limits<float>::infinity();
        for (GameObject* enemy : r.engine().find_all_with_tag("Enemy")) {
            if (eyes.down(enemy) || !enemy->get_component<engine::Character>()) continue;
            const Vec3 at = enemy->transform().position();
            if (guard && flat_distance(at, guard->transform().position()) > kGuardRadius &&
                flat_distance(at, me) > 4.0f)
                continue;
            const float d = flat_distance(at, me);
            if (d < best) best = d, target = enemy;
        }
        if (std::isfinite(current_d) && current_d < best + 1.5f) target = current, best = current_d;
        focus = target ? target->ref() : engine::Ref<GameObject>{};
        since_swing += dt;
        if (target) {
            idle = 0;
            engaged[target->name()] += 1;
            const Vec3 to = target->transform().position() - me;
            const Vec3 facing = flat(hero->transform().forward());
            const float off = glm::length(facing) > 1e-4f && glm::length(flat(to)) > 1e-4f
                                  ? glm::degrees(std::acos(std::clamp(
                                        glm::dot(glm::normalize(facing), glm::normalize(flat(to))), -1.0f, 1.0f)))
                                  : 0.0f;
            if (best > kReach) {
                eyes.steer(eyes.way(me, target->transform().position()));
            } else if (off > 25) {
                // Turn to face it first: a swing goes where she faces.
                eyes.steer(to, 0.6f);
            } else {
                eyes.stop();
                if (since_swing >= kSwingEvery) {
                    if (eyes.press(control)) ++swings; else ++refused;
                    since_swing = 0;
                }
            }
        } else if (guard) {
            // A step behind him, out of the way he walks (a friend standing in
            // front of him on the pavement would hold him against a parked car).
            const Vec3 behind = guard->transform().position() - flat(guard->transform().forward()) * kStayBehind;
            if (flat_distance(behind, me) > kStayBy) eyes.steer(eyes.way(me, behind)); else eyes.stop();
        } else {
            eyes.stop();
            idle += dt;
            if (idle >= kIdleEnd) { why = "no-enemies"; break; }
        }
        eyes.frame();
    }
    eyes.stop();
    Json fields{{"bot", "fight"}, {"ended", why}, {"swings", swings}, {"engaged", static_cast<int>(engaged.size())}};
    if (refused) fields["not_on_screen"] = refused;
    if (GameObject* hero = eyes.hero()) fields["health"] = round3(static_cast<double>(eyes.health(hero)));
    GameObject* guard_at_end = guard_name.empty() ? nullptr : r.engine().find(guard_name);
    if (!guard_at_end && !guard_name.empty()) guard_at_end = r.engine().find_including_inactive(guard_name);
    if (GameObject* guard = guard_at_end)
        fields["guard_health"] = round3(static_cast<double>(eyes.health(guard)));
    r.trace().event("bot", fields);
    return true;
}

// The heading and the elevation of a direction, in degrees.
float yaw_of(Vec3 d) { return glm::degrees(std::atan2(d.x, d.z)); }
float wrap(float deg) {
    while (deg > 180) deg -= 360;
    while (deg < -180) deg += 360;
    return deg;
}

// sling TAG CONTROL SHOTS MARKER [SECONDS]: picks the nearest walker tagged
// TAG, drags the view until the aim's landing MARKER lies where the walker
// will be when the ball arrives, and presses CONTROL; SHOTS throws in all.
bool sling(Runner& r, const Command& c, std::string& error) {
    if (!check_sling(c, error)) return false;
    double shots = 0, seconds = 120;
    number(c.args[2], shots);
    if (c.args.size() > 4) number(c.args[4], seconds);
    const std::string tag = c.args[0], control = c.args[1], marker_name = c.args[3];
    constexpr float kWaitBeforeLaunch = 0.6f, kBallSpeed = 20, kReload = 1.2f;
    Eyes eyes{r};
    const float dt = static_cast<float>(r.options().frame_time);
    const auto frames = static_cast<std::uint64_t>(seconds / r.options().frame_time);
    std::map<const GameObject*, Vec3> last_seen;
    // Degrees the view turns per pixel of drag (and the share of the error
    // taken out each frame: the camera follows a drag smoothly).
    constexpr float kYawPerPixel = 0.15f, kPitchPerPixel = -0.105f, kGain = 0.25f;
    int thrown = 0, aimed_frames = 0;
    float launch_in = -1, reload = 0;
    engine::Ref<GameObject> target;
    std::string why = "time";
    for (std::uint64_t i = 0; i < frames && thrown < static_cast<int>(shots); ++i) {
        if (r.engine().has_quit()) { why = "quit"; break; }
        if (eyes.frozen()) { why = "frozen"; break; }
        GameObject* hero = eyes.hero();
        GameObject* cam = eyes.camera();
        if (!hero || !cam) { why = "no-hero"; break; }
        const Vec3 me = hero->transform().position();
        std::map<const GameObject*, Vec3> seen;
        auto velocity = [&](GameObject* o) {
            auto it = last_seen.find(o);
            return it == last_seen.end() ? Vec3(0.0f) : (o->transform().position() - it->second) / dt;
        };
        // Choose a walker while none is chosen (or it is no longer one of TAG).
        if (!target || !target->compare_tag(tag)) {
            target = {};
            float best = std::numeric_limits<float>::infinity();
            for (GameObject* w : r.engine().find_all_with_tag(tag)) {
                const float d = flat_distance(w->transform().position(), me);
                if (d < best) best = d, target = w->ref();
            }
        }
        for (GameObject* w : r.engine().find_all_with_tag(tag)) seen[w] = w->transform().position();
        reload -= dt;
        if (launch_in >= 0) launch_in -= dt;
        GameObject* marker = r.engine().find(marker_name);
        if (GameObject* t = target.get(); t && marker) {
            // Aim at the ground where the walker will stand when the ball
            // comes down: a ball falling there passes through the walker.
            const Vec3 now = t->transform().position();
            const float flight = flat_distance(now, me) / kBallSpeed;
            const float lead = (launch_in >= 0 ? launch_in : kWaitBeforeLaunch) + flight;
            const Vec3 aim_at = now + flat(velocity(t)) * lead;
            const Vec3 hit = marker->transform().position();
            const float yaw_err = wrap(yaw_of(flat(aim_at - me)) - yaw_of(flat(hit - me)));
            // Short of the walker: throw higher; past it: lower.
            const float range_err = flat_distance(aim_at, me) - flat_distance(hit, me);
            const float pitch_err = std::clamp(range_err * 0.8f, -6.0f, 6.0f);
            const float dx = std::clamp(kGain * yaw_err / kYawPerPixel, -120.0f, 120.0f);
            const float dy = std::clamp(kGain * pitch_err / kPitchPerPixel, -120.0f, 120.0f);
            r.engine().input().add_look({dx, dy});
            const bool aimed = std::fabs(yaw_err) < 1.5f && std::fabs(range_err) < 0.7f;
            aimed_frames = aimed ? aimed_frames + 1 : 0;
            if (launch_in < 0 && reload <= 0 && aimed_frames >= 3) {
                if (eyes.press(control)) {
                    ++thrown;
                    launch_in = kWaitBeforeLaunch;
                    reload = kReload;
                    r.trace().event("bot", {{"bot", "sling"}, {"throw", thrown}, {"at", t->name()}});
                } else {
                    why = "control-not-on-screen";
                    break;
                }
            }
        }
        last_seen = std::move(seen);
        eyes.frame();
    }
    // Let the last ball land before the script goes on.
    if (launch_in >= 0) r.advance(static_cast<std::uint64_t>(1.5 / r.options().frame_time));
    r.trace().event("bot", {{"bot", "sling"}, {"ended", thrown >= static_cast<int>(shots) ? "thrown" : why}, {"thrown", thrown}});
    return true;
}

}  // namespace

void add_bots(Runner& runner) {
    runner.add_command("fight", [&runner](const Command& c, std::string& e) { return fight(runner, c, e); }, check_fight);
    runner.add_command("sling", [&runner](const Command& c, std::string& e) { return sling(runner, c, e); }, check_sling);
}

}  // namespace runner
