#include "app/runner/bots.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "app/runner/runner.h"
#include "platform/kit/character.h"
#include "platform/kit/melee.h"
#include "platform/nav/nav_world.h"
#include "platform/ui/touch_controls.h"
#include "platform/ui/ui.h"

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
    if (c.args.size() < 2 || c.args.size() > 5 || !number_in(c.args[0], 0, kMaxSeconds, seconds)) {
        error = "usage: fight SECONDS CONTROL [GUARD|-] [UNTIL|-] [BLOCK] (SECONDS 0 to 86400)";
        return false;
    }
    return true;
}

bool check_sling(const Command& c, std::string& error) {
    double shots = 0, seconds = 0;
    if (c.args.size() < 4 || c.args.size() > 6 || !number_in(c.args[2], 0, kMaxShots, shots) ||
        shots != std::floor(shots) || (c.args.size() > 4 && !number_in(c.args[4], 0, kMaxSeconds, seconds))) {
        error = "usage: sling TAG CONTROL SHOTS MARKER [SECONDS] [SPARE] (SHOTS a whole 0 to 100000, SECONDS 0 to 86400)";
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
    // Why a bot that runs the hero ends this frame: the game quit or froze, she
    // is gone or down, or UNTIL is there; nullptr while it plays on.
    const char* hero_play_ends(GameObject* hero, const std::string& until) {
        if (e().has_quit()) return "quit";
        if (frozen()) return "frozen";
        if (!hero || down(hero)) return "hero-down";
        if (!until.empty() && e().find(until)) return "until";
        return nullptr;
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
        e().input().set_move(r.noise().stick({glm::dot(d, right) * strength, glm::dot(d, f) * strength}));
    }
    void stop() { e().input().set_move({0, 0}); }
    // A thumb on an on-screen control for a frame. False when no finger could
    // press it (not on screen, covered). An unsteady thumb sometimes misses:
    // then nothing is pressed, and the bot finds out as a player would.
    bool press(const std::string& control) {
        if (r.noise().missed()) {
            ++missed;
            return true;
        }
        last_press = r.touch(control, 1);
        return last_press == "pressed" || last_press == "clicked";
    }
    std::string last_press;
    int missed = 0;
    void frame() { r.advance(1); }
};
bool attacking(GameObject* o) {
    auto* m = o ? o->get_component<engine::MeleeManager>() : nullptr;
    return m && m->attacking();
}

// fight SECONDS CONTROL [GUARD] [UNTIL] [BLOCK]: goes for the nearest standing
// enemy and hits it with CONTROL; with GUARD ("-" for none) keeps a step behind
// that friend and takes on only the enemies that come near them; with BLOCK
// holds that control while a bully close by swings at her. Ends when the game
// freezes, the hero falls, UNTIL is on screen, SECONDS run out, or (without a
// friend to guard) no enemy has been seen for sixteen seconds (longer than
// the pause between two waves).
bool fight(Runner& r, const Command& c, std::string& error) {
    if (!check_fight(c, error)) return false;
    double seconds = 0;
    number(c.args[0], seconds);
    const std::string control = c.args[1];
    const std::string guard_name = c.args.size() > 2 && c.args[2] != "-" ? c.args[2] : "";
    const std::string until = c.args.size() > 3 && c.args[3] != "-" ? c.args[3] : "";
    const std::string block = c.args.size() > 4 ? c.args[4] : "";
    constexpr float kThreatReach = 2.5f;
    constexpr float kReach = 1.1f, kGuardRadius = 9.0f, kStayBehind = 1.8f, kStayBy = 1.0f, kSwingEvery = 0.4f,
                    kIdleEnd = 16.0f;
    Eyes eyes{r};
    const float dt = static_cast<float>(r.options().frame_time);
    const auto frames = static_cast<std::uint64_t>(seconds / r.options().frame_time);
    float since_swing = 1e9f, idle = 0;
    int swings = 0, refused = 0, guards = 0, guard_finger = 0;
    std::map<std::string, int> engaged;
    engine::Ref<GameObject> focus;
    std::string why = "time";
    for (std::uint64_t i = 0; i < frames; ++i) {
        GameObject* hero = eyes.hero();
        if (const char* ends = eyes.hero_play_ends(hero, until)) { why = ends; break; }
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
        // A bully close by and swinging at her: guard up until the blow has
        // passed (a blocked blow staggers him), unless she is swinging herself.
        GameObject* threat = nullptr;
        if (!block.empty() && !attacking(hero))
            for (GameObject* enemy : r.engine().find_all_with_tag("Enemy")) {
                if (eyes.down(enemy) || !attacking(enemy)) continue;
                const Vec3 to_me = flat(me - enemy->transform().position());
                const Vec3 facing = flat(enemy->transform().forward());
                if (glm::length(to_me) > kThreatReach || glm::length(to_me) < 1e-3f || glm::length(facing) < 1e-3f)
                    continue;
                if (glm::dot(glm::normalize(to_me), glm::normalize(facing)) > 0.5f) threat = enemy;
            }
        if (threat) {
            if (!guard_finger) {
                guard_finger = r.finger_down(block);
                if (guard_finger) ++guards; else ++refused;
            }
            eyes.stop();
            eyes.frame();
            continue;
        }
        if (guard_finger) {
            r.finger_up(guard_finger);
            guard_finger = 0;
        }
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
    if (guard_finger) r.finger_up(guard_finger);
    Json fields{{"bot", "fight"}, {"ended", why}, {"swings", swings}, {"engaged", static_cast<int>(engaged.size())}};
    if (guards) fields["guards"] = guards;
    if (refused) fields["refused"] = refused;
    if (eyes.missed) fields["missed"] = eyes.missed;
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

// sling TAG CONTROL SHOTS MARKER [SECONDS] [SPARE]: picks the nearest walker
// tagged TAG (one it keeps missing counts as further off), drags the view
// until the aim's landing MARKER lies where the walker will be when the ball
// arrives, and presses CONTROL when nobody stands in the ball's way and no
// one tagged SPARE will be near where it comes down; SHOTS throws in all.
bool sling(Runner& r, const Command& c, std::string& error) {
    if (!check_sling(c, error)) return false;
    double shots = 0, seconds = 120;
    number(c.args[2], shots);
    if (c.args.size() > 4) number(c.args[4], seconds);
    const std::string tag = c.args[0], control = c.args[1], marker_name = c.args[3];
    const std::string spare = c.args.size() > 5 ? c.args[5] : "";
    // No throw while one to be spared walks this near where the ball comes
    // down, or near the last stretch of its way there, where it flies low.
    constexpr float kSpareBy = 2.0f, kInTheWay = 0.8f, kMissCost = 6.0f;
    constexpr int kSteadyFrames = 3;
    int held_back = 0;
    std::vector<engine::Ref<GameObject>> walkers;
    struct Pacing {
        bool seen = false;
        Vec3 lo{0}, hi{0};
        int sign[3] = {0, 0, 0};
        bool turned[3] = {false, false, false};
    };
    std::map<std::string, Pacing> pacing;   // how far each walker goes each way before turning
    std::map<std::string, int> misses;
    std::vector<std::pair<std::string, float>> in_flight;   // whom each ball in the air was for, and when it is down
    float blocked_for = 0;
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
        // Where a walker will be in `after` seconds: on along its way, turning
        // back where it has been seen to turn (they pace to and fro).
        auto where_after = [&](GameObject* o, float after) {
            const Vec3 p = o->transform().position(), v = flat(velocity(o));
            Vec3 at = p + v * after;
            auto it = pacing.find(o->name());
            if (it == pacing.end()) return at;
            const Pacing& k = it->second;
            for (int axis : {0, 2}) {
                if (!k.turned[axis] || k.hi[axis] - k.lo[axis] < 0.5f) continue;
                const float lo = k.lo[axis], hi = k.hi[axis];
                float x = at[axis];
                for (int bounce = 0; bounce < 4 && (x < lo || x > hi); ++bounce) x = x > hi ? 2 * hi - x : 2 * lo - x;
                at[axis] = std::clamp(x, lo, hi);
            }
            return at;
        };
        for (const auto& k : walkers) {
            GameObject* w = k.get();
            if (!w) continue;
            Pacing& pace = pacing[w->name()];
            const Vec3 p = w->transform().position(), v = flat(velocity(w));
            for (int axis : {0, 2}) {
                if (!pace.seen) pace.lo[axis] = pace.hi[axis] = p[axis];
                pace.lo[axis] = std::min(pace.lo[axis], p[axis]);
                pace.hi[axis] = std::max(pace.hi[axis], p[axis]);
                const int sign = v[axis] > 0.05f ? 1 : v[axis] < -0.05f ? -1 : 0;
                if (sign && pace.sign[axis] && sign != pace.sign[axis]) pace.turned[axis] = true;
                if (sign) pace.sign[axis] = sign;
            }
            pace.seen = true;
        }
        // Was the last throw a hit? The one aimed at is no longer one of TAG
        // when it was (the counter on screen goes up); a miss makes her try
        // another for a while, one she has missed less.
        for (auto& [name, left] : in_flight) left -= dt;
        while (!in_flight.empty() && in_flight.front().second < 0) {
            const std::string name = in_flight.front().first;
            in_flight.erase(in_flight.begin());
            GameObject* at = r.engine().find(name);
            const bool hit = !(at && at->compare_tag(tag));
            if (!hit) {
                ++misses[name];
                if (target.get() == at) target = {};
            }
            r.trace().event("bot", {{"bot", "sling"}, {"landed", hit ? "hit" : "miss"}, {"at", name}});
        }
        // One she could not get a clear throw at for three seconds counts as missed too.
        if (GameObject* t = target.get(); t && blocked_for > 3.0f) {
            ++misses[t->name()];
            target = {};
        }
        // Choose a walker while none is chosen (or it is no longer one of TAG).
        if (!target || !target->compare_tag(tag)) {
            target = {};
            blocked_for = 0;
            float best = std::numeric_limits<float>::infinity();
            for (GameObject* w : r.engine().find_all_with_tag(tag)) {
                const float d = flat_distance(w->transform().position(), me) + kMissCost * static_cast<float>(misses[w->name()]);
                if (d < best) best = d, target = w->ref();
            }
        }
        // Everyone walking the street: those to hit, those to spare, and the
        // ones already hit, who still stand in the way of a ball.
        auto note_walker = [&](GameObject* w) {
            if (std::find_if(walkers.begin(), walkers.end(), [&](const auto& k) { return k.get() == w; }) == walkers.end())
                walkers.push_back(w->ref());
        };
        for (GameObject* w : r.engine().find_all_with_tag(tag)) note_walker(w);
        if (!spare.empty())
            for (GameObject* w : r.engine().find_all_with_tag(spare)) note_walker(w);
        for (const auto& k : walkers)
            if (GameObject* w = k.get()) seen[w] = w->transform().position();
        reload -= dt;
        if (launch_in >= 0) launch_in -= dt;
        GameObject* marker = r.engine().find(marker_name);
        if (GameObject* t = target.get(); t && marker) {
            // Aim at the ground where the walker will stand when the ball
            // comes down: a ball falling there passes through the walker.
            const Vec3 now = t->transform().position();
            const float flight = flat_distance(now, me) / kBallSpeed;
            const float lead = (launch_in >= 0 ? launch_in : kWaitBeforeLaunch) + flight;
            const Vec3 aim_at = where_after(t, lead);
            const Vec3 hit = marker->transform().position();
            const float yaw_err = wrap(yaw_of(flat(aim_at - me)) - yaw_of(flat(hit - me)));
            // Short of the walker: throw higher; past it: lower.
            const float range_err = flat_distance(aim_at, me) - flat_distance(hit, me);
            const float pitch_err = std::clamp(range_err * 0.8f, -6.0f, 6.0f);
            const float dx = std::clamp(kGain * yaw_err / kYawPerPixel, -120.0f, 120.0f);
            const float dy = std::clamp(kGain * pitch_err / kPitchPerPixel, -120.0f, 120.0f);
            r.engine().input().add_look(r.noise().look({dx, dy}));
            const bool aimed = std::fabs(yaw_err) < 1.5f && std::fabs(range_err) < 0.7f;
            aimed_frames = aimed ? aimed_frames + 1 : 0;
            // Held while one to be spared will walk near where it comes down,
            // or anyone but the target stands near its low last stretch.
            bool clear = true;
            for (const auto& k : walkers) {
                GameObject* w = k.get();
                if (!w || w == t) continue;
                const Vec3 will_be = where_after(w, lead);
                if (!spare.empty() && w->compare_tag(spare) && flat_distance(will_be, hit) < kSpareBy) clear = false;
                for (float along : {0.7f, 0.85f})
                    if (flat_distance(will_be, me + (hit - me) * along) < kInTheWay) clear = false;
            }
            if (launch_in < 0 && reload <= 0 && aimed_frames >= kSteadyFrames && !clear) ++held_back;
            blocked_for = clear ? 0 : blocked_for + dt;
            if (launch_in < 0 && reload <= 0 && aimed_frames >= kSteadyFrames && clear) {
                if (eyes.press(control)) {
                    ++thrown;
                    launch_in = kWaitBeforeLaunch;
                    reload = kReload;
                    in_flight.emplace_back(t->name(), kWaitBeforeLaunch + 1.2f);
                    r.trace().event("bot", {{"bot", "sling"}, {"throw", thrown}, {"at", t->name()}});
                } else {
                    why = "control-refused";
                    break;
                }
            }
        }
        last_seen = std::move(seen);
        eyes.frame();
    }
    // Let the last ball land before the script goes on.
    if (launch_in >= 0) r.advance(static_cast<std::uint64_t>(1.5 / r.options().frame_time));
    Json fields{{"bot", "sling"}, {"ended", thrown >= static_cast<int>(shots) ? "thrown" : why}, {"thrown", thrown}};
    if (held_back) fields["held_back_frames"] = held_back;
    if (eyes.missed) fields["missed"] = eyes.missed;
    r.trace().event("bot", fields);
    return true;
}

// --- A trail of rings -------------------------------------------------------------------

bool check_timed(const Command& c, std::string& error, const char* usage, std::size_t max_args) {
    double seconds = 0;
    if (c.args.size() < 2 || c.args.size() > max_args || !number_in(c.args[1], 0, kMaxSeconds, seconds)) {
        error = std::string("usage: ") + usage + " (SECONDS 0 to 86400)";
        return false;
    }
    return true;
}
bool check_rings(const Command& c, std::string& error) { return check_timed(c, error, "rings TRAIL SECONDS [UNTIL]", 3); }
bool check_letters(const Command& c, std::string& error) { return check_timed(c, error, "letters ZONE SECONDS", 2); }
bool check_pairs(const Command& c, std::string& error) { return check_timed(c, error, "pairs BOARD SECONDS", 2); }

// rings TRAIL SECONDS [UNTIL]: runs to the ring of TRAIL that is showing (the
// nearest, should there be several), round fences and walls, and on to the
// next as each one shows. Ends when the game freezes, the hero falls, UNTIL
// is on screen, no ring has shown for two seconds, or SECONDS run out.
bool rings(Runner& r, const Command& c, std::string& error) {
    if (!check_rings(c, error)) return false;
    double seconds = 0;
    number(c.args[1], seconds);
    const std::string trail_name = c.args[0], until = c.args.size() > 2 ? c.args[2] : "";
    Eyes eyes{r};
    const float dt = static_cast<float>(r.options().frame_time);
    const auto frames = static_cast<std::uint64_t>(seconds / r.options().frame_time);
    float none_for = 0;
    int reached = 0;
    std::string heading;   // the ring she is running at
    std::string why = "time";
    for (std::uint64_t i = 0; i < frames; ++i) {
        GameObject* hero = eyes.hero();
        if (const char* ends = eyes.hero_play_ends(hero, until)) { why = ends; break; }
        GameObject* trail = r.engine().find(trail_name);
        const Vec3 me = hero->transform().position();
        GameObject* ring = nullptr;
        float best = std::numeric_limits<float>::infinity();
        if (trail)
            for (engine::Transform* t : trail->transform().children()) {
                GameObject& o = t->game_object();
                if (!o.active_in_hierarchy()) continue;
                const float d = flat_distance(o.transform().position(), me);
                if (d < best) best = d, ring = &o;
            }
        if (!heading.empty() && (!ring || ring->name() != heading)) ++reached;   // the one she ran at went
        heading = ring ? ring->name() : std::string{};
        if (!ring) {
            eyes.stop();
            none_for += dt;
            if (none_for >= 2.0f) { why = "trail-done"; break; }
        } else {
            none_for = 0;
            eyes.steer(eyes.way(me, ring->transform().position()));
        }
        eyes.frame();
    }
    eyes.stop();
    r.trace().event("bot", {{"bot", "rings"}, {"ended", why}, {"reached", reached}});
    return true;
}

// --- The class games: played from what the board shows ------------------------------------

// The text a player reads on an element: its own label or its first child's.
std::string label_on(GameObject& o) {
    if (auto* t = o.get_component<engine::ui::Text>()) return t->text;
    for (engine::Transform* c : o.transform().children())
        if (auto* t = c->game_object().get_component<engine::ui::Text>(); t && c->game_object().active_self())
            return t->text;
    return {};
}

// Every active element under `root` (depth first).
void elements_under(GameObject& root, std::vector<GameObject*>& out) {
    for (engine::Transform* c : root.transform().children()) {
        GameObject& o = c->game_object();
        if (!o.active_self()) continue;
        out.push_back(&o);
        elements_under(o, out);
    }
}

// The board a game element sits on: its highest ancestor below the canvas.
GameObject* board_of(GameObject& o) {
    GameObject* at = &o;
    while (engine::Transform* p = at->transform().parent()) {
        if (p->game_object().get_component<engine::ui::Canvas>()) break;
        at = &p->game_object();
    }
    return at;
}

// What the class-game bots share: how long they may play, why they stop
// early, and their closing line.
std::uint64_t frames_of(Runner& r, const std::string& seconds_arg) {
    double seconds = 0;
    number(seconds_arg, seconds);
    return static_cast<std::uint64_t>(seconds / r.options().frame_time);
}
const char* stopped(Runner& r) {
    if (r.engine().has_quit()) return "quit";
    if (r.engine().time().time_scale <= 0) return "frozen";
    return nullptr;
}
void board_bot_ended(Runner& r, const char* bot, const std::string& why, int taps, int missed, Json more = Json::object()) {
    Json fields{{"bot", bot}, {"ended", why}, {"taps", taps}};
    if (missed) fields["missed"] = missed;
    for (auto& [k, v] : more.items()) fields[k] = v;
    r.trace().event("bot", fields);
}

// letters ZONE SECONDS: watches the letters riding past the frame ZONE and,
// when one sits inside it, taps the button on the board that bears the same
// letter, once a letter. Ends when the board goes, the game freezes or
// SECONDS run out.
bool letters(Runner& r, const Command& c, std::string& error) {
    if (!check_letters(c, error)) return false;
    const std::string zone_name = c.args[0];
    auto& ui = r.engine().system<engine::ui::UiSystem>();
    const auto frames = frames_of(r, c.args[1]);
    std::vector<engine::Ref<GameObject>> tapped;   // a letter is caught once: no need to tap it again
    int taps = 0, missed = 0, no_button = 0;
    std::string why = "time";
    for (std::uint64_t i = 0; i < frames; ++i) {
        if (const char* stop = stopped(r)) { why = stop; break; }
        GameObject* zone = r.engine().find(zone_name);
        if (!zone) { why = "gone"; break; }
        const auto frame = ui.screen_rect(*zone);
        engine::Transform* lane = zone->transform().parent();
        if (frame && lane) {
            for (engine::Transform* t : lane->children()) {
                GameObject& letter = t->game_object();
                if (&letter == zone || !letter.active_self()) continue;
                const std::string seen = label_on(letter);
                const auto at = ui.screen_rect(letter);
                if (seen.empty() || !at) continue;
                // A caught letter shows its caught picture (its plain one bears just the letter).
                if (auto* img = letter.get_component<engine::ui::Image>(); img && img->sprite() && img->sprite_name() != seen)
                    continue;
                const engine::Vec2 mid = at->centre(), fm = frame->centre();
                // Well inside the frame, not just touching its edge.
                if (std::fabs(mid.x - fm.x) > frame->w * 0.3f || std::fabs(mid.y - fm.y) > frame->h * 0.5f) continue;
                if (std::find_if(tapped.begin(), tapped.end(), [&](const auto& k) { return k.get() == &letter; }) !=
                    tapped.end())
                    continue;
                tapped.push_back(letter.ref());
                GameObject* button = nullptr;
                std::vector<GameObject*> all;
                elements_under(*board_of(*zone), all);
                for (GameObject* o : all)
                    if (o->get_component<engine::ui::Button>() && label_on(*o) == seen) button = o;
                if (!button) { ++no_button; continue; }
                if (r.noise().missed()) { ++missed; continue; }
                if (const int late = r.noise().late_frames()) r.advance(static_cast<std::uint64_t>(late) / 3);
                if (r.touch(button->name(), 1) == "clicked") ++taps;
            }
        }
        r.advance(1);
    }
    board_bot_ended(r, "letters", why, taps, missed, no_button ? Json{{"no_button", no_button}} : Json::object());
    return true;
}

// pairs BOARD SECONDS: the pairs game as a player with a good memory plays it.
// It looks at every card's picture while the board shows them, and at each
// card it turns; then it turns two cards it has seen with the same picture,
// or, knowing none, a card it has not seen yet (and its twin if it knows it).
// A card that has left play no longer takes a finger. Ends when the board
// goes, the game freezes or SECONDS run out.
bool pairs(Runner& r, const Command& c, std::string& error) {
    if (!check_pairs(c, error)) return false;
    const std::string board_name = c.args[0];
    const float dt = static_cast<float>(r.options().frame_time);
    const auto frames = frames_of(r, c.args[1]);
    constexpr float kBetweenTaps = 0.25f;
    auto& ui = r.engine().system<engine::ui::UiSystem>();
    std::map<std::string, std::string> seen;   // where a card lies -> the picture it showed
    std::string back;                          // what a face-down card shows
    bool forgot = false;
    float wait = 0;
    int taps = 0, missed = 0;
    std::string why = "time";
    for (std::uint64_t i = 0; i < frames; ++i) {
        if (const char* stop = stopped(r)) { why = stop; break; }
        GameObject* board = r.engine().find(board_name);
        if (!board) { why = "gone"; break; }
        std::vector<GameObject*> all, cards;
        elements_under(*board, all);
        for (GameObject* o : all)
            if (o->get_component<engine::ui::Button>() && o->get_component<engine::ui::Image>() && label_on(*o).empty())
                cards.push_back(o);   // the cards: pictures that take a finger, unlike the labelled pause
        auto face = [](GameObject* o) {
            auto* img = o->get_component<engine::ui::Image>();
            return img ? img->sprite_name() : std::string{};
        };
        // A card is remembered by where it lies on the screen, as a player does.
        auto place = [&](GameObject* o) {
            const auto rect = ui.screen_rect(*o);
            if (!rect) return std::string{};
            return std::to_string(static_cast<int>(std::lround(rect->centre().x))) + "," +
                   std::to_string(static_cast<int>(std::lround(rect->centre().y)));
        };
        auto takes = [](GameObject* o) {
            auto* b = o->get_component<engine::ui::Button>();
            return b && b->interactable;
        };
        const bool open = !cards.empty() && takes(cards.front());
        if (!open) {
            for (GameObject* o : cards) seen[place(o)] = face(o);   // the pictures showing before play opens
            r.advance(1);
            continue;
        }
        if (back.empty()) {
            // The face every card turned to when play opened.
            std::map<std::string, int> faces;
            for (GameObject* o : cards) ++faces[face(o)];
            for (const auto& [f, n] : faces)
                if (n > faces[back]) back = f;
        }
        if (!forgot && r.noise().on()) {
            // An unsteady player also forgets some of what she saw.
            for (auto it = seen.begin(); it != seen.end();)
                it = r.noise().missed() || r.noise().missed() || r.noise().missed() ? seen.erase(it) : std::next(it);
            forgot = true;
        }
        std::vector<GameObject*> up, down;
        for (GameObject* o : cards) {
            if (!takes(o)) continue;
            if (face(o) != back) {
                seen[place(o)] = face(o);
                up.push_back(o);
            } else {
                down.push_back(o);
            }
        }
        wait -= dt;
        GameObject* pick = nullptr;
        if (wait <= 0 && up.size() < 2) {
            const std::string want = up.empty() ? std::string{} : seen[place(up.front())];
            auto known = [&](GameObject* o) {
                auto it = seen.find(place(o));
                return it == seen.end() ? std::string{} : it->second;
            };
            if (!want.empty()) {
                for (GameObject* o : down)
                    if (known(o) == want) pick = o;
            } else {
                for (std::size_t a = 0; a < down.size() && !pick; ++a)
                    for (std::size_t b = a + 1; b < down.size() && !pick; ++b)
                        if (!known(down[a]).empty() && known(down[a]) == known(down[b])) pick = down[a];
            }
            if (!pick)
                for (GameObject* o : down)
                    if (known(o).empty()) { pick = o; break; }
        }
        if (pick) {
            wait = kBetweenTaps;
            if (r.noise().missed()) {
                ++missed;
            } else {
                if (const int late = r.noise().late_frames()) r.advance(static_cast<std::uint64_t>(late));
                if (r.touch(pick->name(), 1) == "clicked") ++taps;
            }
        }
        r.advance(1);
    }
    board_bot_ended(r, "pairs", why, taps, missed);
    return true;
}

}  // namespace

void add_bots(Runner& runner) {
    runner.add_command("fight", [&runner](const Command& c, std::string& e) { return fight(runner, c, e); }, check_fight);
    runner.add_command("sling", [&runner](const Command& c, std::string& e) { return sling(runner, c, e); }, check_sling);
    runner.add_command("rings", [&runner](const Command& c, std::string& e) { return rings(runner, c, e); }, check_rings);
    runner.add_command("letters", [&runner](const Command& c, std::string& e) { return letters(runner, c, e); },
                       check_letters);
    runner.add_command("pairs", [&runner](const Command& c, std::string& e) { return pairs(runner, c, e); }, check_pairs);
}

}  // namespace runner
