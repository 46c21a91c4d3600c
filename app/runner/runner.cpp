/*
 * Checks every command of a script, then carries them out in order against an engine without a
 * window, writing results to the trace. Most commands change input state or queue a timed release
 * and return at once; game time passes in advance(), which steps the engine and then applies the
 * releases that are due. wait, frames, walkto and a late tap go through it. Added handlers come
 * before the built-in commands, both in checking and in running. A run that passes its checks
 * closes with finish(), which shuts the engine down and writes the "end" line once.
 */
#include "app/runner/runner.h"

#include "app/runner/bots.h"
#include "app/runner/state_hash.h"

#include "platform/audio/audio.h"
#include "platform/core/app_focus.h"
#include "platform/ui/touch_controls.h"
#include "platform/ui/ui.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace runner {

namespace {

// Leaves `out` as it was when the text is not a finite number, so a default set by the caller
// stands.
bool parse_double(const std::string& s, double& out) { return parse_number(s, out); }

// True only when the digits reach the end of the text: "12" passes, "12a" and "" do not. After
// "12a" `out` already holds 12, so look at the result before using the value.
template <class T>
bool parse_int(const std::string& s, T& out) {
    const char* end = s.data() + s.size();
    auto r = std::from_chars(s.data(), end, out);
    return r.ec == std::errc{} && r.ptr == end;
}

}  // namespace

// Members are built in the order the header declares them, whatever is listed here: options_ and
// trace_ must stay ahead of the services that take them. The initialisers read options_, since the
// parameter has been moved from.
Runner::Runner(Options options, std::ostream* trace_out)
    : options_(std::move(options)),
      trace_(trace_out),
      log_(trace_, options_.echo_log),
      settings_(trace_),
      analytics_(trace_),
      ads_(trace_, settings_),
      device_(trace_, options_.package_id),
      noise_(options_.noise, options_.seed) {
    // The engine gets the addresses of this runner's own members, and the callbacks below capture
    // `this`. Both hold because a Runner can be neither copied nor moved.
    engine::Services s;
    s.log = &log_;
    s.settings = &settings_;
    s.analytics = &analytics_;
    s.ads = &ads_;
    s.device = &device_;
    s.http = &http_;
    engine_ = std::make_unique<engine::Engine>(s, engine::EngineOptions{options_.seed});
    trace_.bind(engine_.get());
    device_.on_quit = [this] { engine_->quit(); };
    engine_->on_scene_loaded([this](const engine::Scene& scene) {
        trace_.event("scene", {{"name", scene.name()}, {"index", scene.build_index()}});
    });
    // Comes last, so the bots are added to a runner whose engine and trace already stand.
    add_bots(*this);
}

Runner::~Runner() {
    // Left to member order, the fields declared after engine_ (handlers, timed releases, noise)
    // would be destroyed first; resetting here takes the engine down while all of them still
    // exist.
    engine_.reset();   // components may still log while they go
}

void Runner::add_command(std::string name, Handler handler, Handler checker) {
    // The checker must be stored first, because the next line moves the name away. A handler named
    // like a built-in command takes its place.
    if (checker) checkers_[name] = std::move(checker);
    handlers_[std::move(name)] = std::move(handler);
}

void Runner::add_end_state(std::string key, std::function<Json()> provider) {
    // The provider is asked at every hash as well as at the end, so what it returns is part of the
    // fingerprint. Its last call comes after the engine has shut down and must still work then.
    end_state_.emplace_back(std::move(key), std::move(provider));
}

std::uint64_t Runner::frames_for(double seconds) const {
    // Rounds to the nearest frame but never below one. At 60 frames a second 0.25 s is 15 frames,
    // and 0.001 s (0.06 of a frame) still gives 1.
    const double n = std::round(seconds / options_.frame_time);
    return n < 1 ? 1 : static_cast<std::uint64_t>(n);
}

void Runner::after(std::uint64_t frames, std::function<void()> action) {
    // Stores the frame number at which the action is due. Queued at frame 100 with 3 frames, it
    // runs after the step that brings the counter to 103, so three steps see the button held.
    // Nothing happens until advance() is called.
    timed_.push_back({engine_->time().frame + frames, std::move(action)});
}

void Runner::advance(std::uint64_t frames) {
    auto apply_due = [this] {
        const auto now = engine_->time().frame;
        for (std::size_t k = 0; k < timed_.size();) {
            if (timed_[k].at_frame <= now) {
                // The action is taken out and erased before it runs, because it may queue another
                // one and so move the vector's storage. `k` stays put, as the next entry has slid
                // into its place.
                auto action = std::move(timed_[k].action);
                timed_.erase(timed_.begin() + static_cast<std::ptrdiff_t>(k));
                action();
            } else {
                ++k;
            }
        }
    };
    // With 0 frames nothing is applied, not even a release that is due. Once the engine has quit,
    // the frames left over are dropped.
    for (std::uint64_t i = 0; i < frames && !engine_->has_quit(); ++i) {
        engine_->step(options_.frame_time);
        hash_if_due();
        apply_due();   // a release lands between frames, as a device's would
    }
}

// The world's fingerprint once a game second: while the game stands still
// (paused, or a play over) nothing changes, and nothing is written.
void Runner::hash_if_due() {
    const double now = engine_->time().time;
    // The small allowance is for rounding: sixty additions of 1/60 can end a hair below 1 and must
    // still count as the first second.
    if (!options_.state_hashes || now + 1e-9 < next_hash_at_) return;
    // Moves to the next whole second after `now`, and the line below names the second just
    // reached. At 1.0 the next is 2 and the line says 1; if time jumps from 0.9 to 2.5 the line
    // says 2 and second 1 gets none.
    next_hash_at_ = std::floor(now + 1e-9) + 1;
    Json extra = Json::object();
    for (auto& [key, provider] : end_state_) extra[key] = provider();
    const StateHash h = hash_state(*engine_, extra);
    trace_.event("hash", {{"second", static_cast<std::int64_t>(next_hash_at_ - 1)}, {"hash", to_hex(h.value)},
                          {"objects", h.objects}});
}

bool Runner::check(const Command& c, std::string& error) const {
    // Looks in the same order as execute(), so a name is checked as the command that will really
    // run. The built-in rules apply only to names without a handler.
    if (auto k = checkers_.find(c.name); k != checkers_.end()) return k->second(c, error);
    if (handlers_.count(c.name)) return true;   // extensions without a checker check theirs as they run
    return check_builtin(c, error);
}

bool Runner::execute(const Command& c, std::string& error) {
    // Counts on check() having passed: the built-in branches index the arguments and ignore most
    // parse results without testing them again.
    if (auto h = handlers_.find(c.name); h != handlers_.end()) return h->second(c, error);
    engine::Input& in = engine_->input();
    const auto& a = c.args;
    double d = 0;
    if (c.name == "seed") {
        std::uint64_t s = 0;
        parse_int(a[0], s);
        // Reseeds the engine's generator only. The noise generator keeps the seed it was given
        // from the options.
        engine_->random().seed(s);
    } else if (c.name == "set") {
        std::int32_t v = 0;
        parse_int(a[1], v);
        settings_.set_int(a[0], v);
    } else if (c.name == "load") {
        int index = 0;
        // A word that is entirely a whole number is an index, anything else a name: "2" opens the
        // scene at index 2, "2b" the scene of that name.
        if (parse_int(a[0], index)) {
            engine_->load_scene(index);
        } else {
            engine_->load_scene(a[0]);
        }
    } else if (c.name == "press" || c.name == "key") {
        // The press returns at once and takes no game time itself. "press Jump 3" followed by
        // "wait 1" holds the button through the first three frames of the wait. 0 frames counts as
        // 1.
        std::uint64_t frames = 1;
        if (a.size() > 1) parse_int(a[1], frames);
        const bool is_key = c.name == "key";
        // Copied because the release runs frames later and needs a name of its own.
        const std::string name = a[0];
        is_key ? in.press_key(name) : in.press_button(name);
        if (is_key) move_key(name, true);
        after(std::max<std::uint64_t>(frames, 1), [this, name, is_key] {
            is_key ? engine_->input().release_key(name) : engine_->input().release_button(name);
            if (is_key) move_key(name, false);
        });
    } else if (c.name == "hold" || c.name == "keyhold") {
        parse_double(a[1], d);
        const bool is_key = c.name == "keyhold";
        const std::string name = a[0];
        is_key ? in.press_key(name) : in.press_button(name);
        if (is_key) move_key(name, true);
        // As for a press, but the length is given in seconds, and the script goes on while the
        // button is held.
        after(frames_for(d), [this, name, is_key] {
            is_key ? engine_->input().release_key(name) : engine_->input().release_button(name);
            if (is_key) move_key(name, false);
        });
    } else if (c.name == "release") {
        in.release_button(a[0]);
    } else if (c.name == "keyrelease") {
        in.release_key(a[0]);
        move_key(a[0], false);
    } else if (c.name == "stick") {
        double x = 0, y = 0;
        parse_double(a[0], x);
        parse_double(a[1], y);
        // The unsteadiness is drawn once for each command, so a held stick keeps the same error
        // throughout; walk_to() draws anew each frame.
        in.set_move(noise_.stick({static_cast<float>(x), static_cast<float>(y)}));
        // Without a third argument no return to the centre is queued.
        if (a.size() > 2 && parse_double(a[2], d)) after(frames_for(d), [this] { engine_->input().set_move({0, 0}); });
    } else if (c.name == "look") {
        double x = 0, y = 0;
        parse_double(a[0], x);
        parse_double(a[1], y);
        in.add_look(noise_.look({static_cast<float>(x), static_cast<float>(y)}));
    } else if (c.name == "axis") {
        parse_double(a[1], d);
        in.set_axis(a[0], static_cast<float>(d));
    } else if (c.name == "wait") {
        parse_double(a[0], d);
        // Zero is handled apart because frames_for() would turn it into one frame.
        advance(d <= 0 ? 0 : frames_for(d));
    } else if (c.name == "frames") {
        std::uint64_t n = 0;
        parse_int(a[0], n);
        advance(n);
    } else if (c.name == "network") {
        device_.reachable = a[0] == "on";
    } else if (c.name == "focus") {
        // As the window does when the player switches away and back.
        auto& focus = engine_->system<engine::AppFocus>();
        // Only "lost" and "back" pass the check, so anything other than "lost" here means the
        // player is back.
        engine_->system<engine::AudioSystem>().set_focus_paused(a[0] == "lost");
        if (a[0] == "lost") {
            focus.lost();
            engine_->input().release_all();
            engine_->system<engine::ui::UiSystem>().cancel_pointers();
        } else {
            focus.regained();
        }
    } else if (c.name == "reply") {
        engine::FakeHttp::Reply r;
        parse_int(a[1], r.status);
        // Status 0 stands for no answer at all, so the request meets a network error instead of an
        // HTTP status.
        r.network_error = r.status == 0;
        if (a.size() > 2) r.body = a[2];
        http_.set_reply(a[0], r);
    } else if (c.name == "tap") {
        // An unsteady finger lands a little late; the script's taps are not
        // dropped (the script goes on as if it had pressed).
        if (const int late = noise_.late_frames()) advance(static_cast<std::uint64_t>(late));
        std::string clicked;
        // touch() fills `clicked` while these fields are being built, so it can be read only
        // afterwards. A tap that reaches nothing is no script error: the result goes to the trace
        // and the run goes on.
        Json fields{{"name", a[0]}, {"result", touch(a[0], 1, &clicked)}};
        if (!clicked.empty()) fields["clicked"] = clicked;   // something over it took the finger
        trace_.event("tap", fields);
    } else if (c.name == "send") {
        // Calls a named operation on every component of an object that has it,
        // as a game event would (a test's shortcut to a win, a hit, a pickup).
        engine::GameObject* o = engine_->find(a[0]);
        // An active object of that name wins; a switched-off one is taken only when there is none.
        if (!o) o = engine_->find_including_inactive(a[0]);
        Json fields{{"name", a[0]}, {"operation", a[1]}, {"found", o != nullptr}};
        if (o) {
            engine::Arg arg;
            std::int64_t n = 0;
            if (a.size() > 2 && parse_int(a[2], n)) arg = static_cast<int>(n);
            o->send_message(a[1], arg);
        }
        trace_.event("send", fields);
    } else if (c.name == "dump") {
        for (const auto& name : a) trace_.event("dump", describe(name));
    } else if (c.name == "walkto") {
        // Unlike a press or a stick push, this does not return until the walk has ended, by
        // default after 30 seconds of game time at the latest.
        double seconds = 30, radius = 0.5;
        if (a.size() > 1) parse_double(a[1], seconds);
        if (a.size() > 2) parse_double(a[2], radius);
        walk_to(a[0], seconds, radius);
    } else if (c.name == "note") {
        std::string text;
        // Words are joined by single blanks, so wider gaps survive only inside quotes.
        for (const auto& w : a) text += (text.empty() ? "" : " ") + w;
        trace_.event("note", {{"text", text}});
    } else if (c.name == "quit") {
        engine_->quit();
        advance(1);
    } else {
        error = "unknown command '" + c.name + "'";
        return false;
    }
    return true;
}

int Runner::run(const ParsedScript& script) {
    errors_ = script.errors;
    bool begun = false;
    for (const Command& c : script.commands) {
        std::string why;
        // Faults are gathered over the whole script, so one run reports them all. `begun` still
        // speaks of the commands before this one: in "load, wait, load" the first load is allowed
        // and the second refused.
        if (!check(c, why) || (options_.bot_run && !allowed_in_bot_run(c, begun, why)))
            errors_.push_back("line " + std::to_string(c.line) + ": " + why);
        // Play begins with the first input or wait; looking and setting up do not begin it.
        static const char* const setting_up[] = {"set", "load", "seed", "network", "reply", "note", "dump", "screenshot"};
        begun = begun || std::find_if(std::begin(setting_up), std::end(setting_up),
                                      [&](const char* n) { return c.name == n; }) == std::end(setting_up);
    }
    if (!errors_.empty()) {
        for (const auto& e : errors_) trace_.event("script-error", {{"error", e}});
        // Returns ahead of finish(), so a script that fails its checks leaves "script-error" lines
        // and no "end" line.
        return 2;
    }
    int rc = 0;
    for (const Command& c : script.commands) {
        // A game that quits by itself ends the script early, and that is not a failure: the result
        // stays 0.
        if (engine_->has_quit()) break;
        std::string why;
        // A command that fails while running stops the script, but finish() still follows, so this
        // trace does get its "end" line.
        if (!execute(c, why)) {
            errors_.push_back("line " + std::to_string(c.line) + ": " + why);
            trace_.event("script-error", {{"error", errors_.back()}});
            rc = 2;
            break;
        }
    }
    finish();
    return rc;
}

// What a bot run takes: before its first input or wait the script may set up
// the phone (stored progress, which scene opens, the network and the server's
// answers); once play has begun, only what a player's hands and eyes do.
// `send` reaches into the game past its input, so it is never taken.
bool Runner::allowed_in_bot_run(const Command& c, bool begun, std::string& error) const {
    if (c.name == "send") {
        error = "a bot run takes no 'send': it calls into the game past the player's inputs";
        return false;
    }
    if (begun && (c.name == "set" || c.name == "load" || c.name == "seed")) {
        error = "a bot run takes '" + c.name + "' only before the play begins (before the first input or wait)";
        return false;
    }
    return true;
}

// The keyboard's movement keys push the stick, as a keyboard does in a window.
void Runner::move_key(const std::string& name, bool down) {
    static const char* const keys[] = {"W", "A", "S", "D", "UpArrow", "LeftArrow", "DownArrow", "RightArrow"};
    // Other keys leave the stick as it is.
    if (std::find(std::begin(keys), std::end(keys), name) == std::end(keys)) return;
    auto it = std::find(move_keys_.begin(), move_keys_.end(), name);
    // A name is kept at most once, so one release is enough however often the key was pressed.
    if (down && it == move_keys_.end()) move_keys_.push_back(name);
    if (!down && it != move_keys_.end()) move_keys_.erase(it);
    // Gives 1 when either key of a pair is down, so W together with UpArrow pushes no harder than
    // W alone.
    auto held = [&](const char* a, const char* b) {
        return std::find(move_keys_.begin(), move_keys_.end(), a) != move_keys_.end() ||
                       std::find(move_keys_.begin(), move_keys_.end(), b) != move_keys_.end()
                   ? 1.0f
                   : 0.0f;
    };
    // Worked out afresh from all the keys held: opposite keys cancel, and letting go of D while W
    // is down leaves (0, 1), not a centred stick.
    engine::Vec2 m{held("D", "RightArrow") - held("A", "LeftArrow"), held("W", "UpArrow") - held("S", "DownArrow")};
    // W and D together give (1, 1), about 1.41 long, which becomes about (0.71, 0.71). The test
    // also keeps a zero vector away from normalize.
    if (glm::length(m) > 1.0f) m = glm::normalize(m);
    engine_->input().set_move(m);
}

int Runner::finger_down(const std::string& name, std::string* why) {
    // Every refusal returns 0, the id that means no finger. Real ids start at -200 and count down,
    // so they never meet it.
    auto say = [&](const char* w) {
        if (why) *why = w;
        return 0;
    };
    engine::GameObject* o = engine_->find(name);
    if (!o) return say("missing");
    auto& ui = engine_->system<engine::ui::UiSystem>();
    const auto rect = ui.screen_rect(*o);
    const engine::Vec2 screen = ui.screen();
    if (!rect) return say("not-on-screen");
    const engine::Vec2 at = rect->centre();
    if (at.x < 0 || at.y < 0 || at.x > screen.x || at.y > screen.y) return say("not-on-screen");   // no finger reaches past the glass
    engine::GameObject* hit = ui.hit_test(at);
    // A hit on a child of the control, such as a label on it, counts as the control itself.
    if (!hit || (hit != o && !hit->transform().is_child_of(o->transform()))) return say("blocked");
    const int finger = next_finger_--;
    ui.pointer_down(finger, at);
    // The place is kept so that the finger lifts where it landed, even if the control has moved
    // since.
    fingers_.emplace_back(finger, at);
    return finger;
}

// An id that is not held, 0 included, changes nothing, so lifting a finger twice does no harm.
void Runner::finger_up(int finger) {
    for (auto it = fingers_.begin(); it != fingers_.end(); ++it) {
        if (it->first != finger) continue;
        engine_->system<engine::ui::UiSystem>().pointer_up(finger, it->second);
        fingers_.erase(it);
        return;
    }
}

std::string Runner::touch(const std::string& name, std::uint64_t frames, std::string* clicked) {
    engine::GameObject* o = engine_->find(name);
    // The round controls under the thumbs hold their button while a finger is
    // on them: the finger stays for the frames asked, then lifts.
    if (o && o->get_component<engine::ui::TouchControl>()) {
        std::string why;
        const int finger = finger_down(name, &why);
        if (!finger) return why;
        // The lift is a timed release, so the control stays held until advance() has run that many
        // frames, at least one.
        after(std::max<std::uint64_t>(frames, 1), [this, finger] { finger_up(finger); });
        return "pressed";
    }
    if (!o) return "missing";
    auto& ui = engine_->system<engine::ui::UiSystem>();
    const auto rect = ui.screen_rect(*o);
    const engine::Vec2 screen = ui.screen();
    if (!rect || rect->centre().x < 0 || rect->centre().y < 0 || rect->centre().x > screen.x ||
        rect->centre().y > screen.y)
        return "not-on-screen";
    // A button is tapped at once and `frames` plays no part. If a different button takes the
    // finger, the result is still "blocked" and `clicked` carries that button's name.
    if (engine::ui::Button* b = ui.tap(*o)) {
        if (&b->game_object() == o) return "clicked";
        if (clicked) *clicked = b->game_object().name();
    }
    return "blocked";
}

// Steers the movement stick, frame by frame, the way a player's thumb would:
// towards where the object stands now, seen from the camera. It stops when the
// hero is within `radius` (on the ground plane), when the object goes (picked
// up, switched off), when she has stood still for a second although the
// stick is pushed (held by the game, or against a wall) or when time runs
// out, and lets the stick go.
void Runner::walk_to(const std::string& name, double seconds, double radius) {
    engine::Input& in = engine_->input();
    const std::uint64_t limit = frames_for(seconds), start = engine_->time().frame, still = frames_for(1.0);
    std::vector<engine::Vec3> trail;   // where she stood, frame by frame
    // The loop sits in a lambda so that each way out leads back to the one place that centres the
    // stick.
    const std::string how = [&]() -> std::string {
        for (;;) {
            // Hero and target are looked up again every frame, because a step may remove either. A
            // target absent on the first look is "missing", one lost later is "gone".
            engine::GameObject* hero = engine_->find_with_tag("Player");
            engine::GameObject* target = engine_->find(name);
            if (!hero) return "no-hero";
            if (!target) return engine_->time().frame == start ? "missing" : "gone";
            engine::Vec3 to = target->transform().position() - hero->transform().position();
            to.y = 0;
            const float distance = std::sqrt(to.x * to.x + to.z * to.z);
            if (static_cast<double>(distance) <= radius) return "arrived";
            trail.push_back(hero->transform().position());
            // Compares where she is with where she was one second ago: at 60 frames a second that
            // takes 61 stored positions, the last against the first. Height counts here, so a
            // falling hero is not standing still.
            if (trail.size() > still && glm::length(trail.back() - trail[trail.size() - 1 - still]) < 0.05f)
                return "stopped";
            if (engine_->time().frame - start >= limit || engine_->has_quit()) return "timeout";
            // Without a camera the stick follows the world's axes.
            float yaw = 0;
            if (engine::GameObject* cam = engine_->find_with_tag("MainCamera")) {
                const engine::Vec3 f = cam->transform().forward();
                yaw = std::atan2(f.x, f.z);
            }
            // The distance cannot be zero here: it is above `radius`, which the script check keeps
            // at 0 or more.
            const float dx = to.x / distance, dz = to.z / distance, c = std::cos(yaw), s = std::sin(yaw);
            // Turns the world direction into the camera's. With the camera looking along +x, yaw
            // is 90 degrees (c = 0, s = 1), and a target along +x (dx = 1, dz = 0) gives the stick
            // (0, 1), straight ahead.
            in.set_move(noise_.stick({dx * c - dz * s, dx * s + dz * c}));
            advance(1);
        }
    }();
    in.set_move({0, 0});
    Json fields{{"name", name}, {"result", how}};
    if (engine::GameObject* hero = engine_->find_with_tag("Player")) {
        engine::GameObject* target = engine_->find(name);
        // A target that was switched off on the way, as a pickup may be, still gets its distance.
        if (!target) target = engine_->find_including_inactive(name);
        if (target) {
            engine::Vec3 to = target->transform().position() - hero->transform().position();
            fields["distance"] = std::round(static_cast<double>(std::sqrt(to.x * to.x + to.z * to.z)) * 100.0) / 100.0;
        }
    }
    fields["seconds"] = std::round(static_cast<double>(engine_->time().frame - start) * options_.frame_time * 1000.0) / 1000.0;
    trace_.event("walkto", fields);
}

Json Runner::describe(const std::string& name) const {
    Json j;
    j["name"] = name;
    engine::GameObject* o = engine_->find(name);
    if (!o) o = engine_->find_including_inactive(name);
    j["exists"] = o != nullptr;
    if (!o) return j;
    j["active"] = o->active_in_hierarchy();
    // Interface elements are described without a world position.
    if (!o->get_component<engine::ui::UiRect>()) {
        const engine::Vec3 p = o->transform().position();
        auto cm = [](float v) { return std::round(static_cast<double>(v) * 100.0) / 100.0; };
        j["position"] = Json::array({cm(p.x), cm(p.y), cm(p.z)});
    }
    if (auto* t = o->get_component<engine::ui::Text>()) j["text"] = t->text;
    if (auto* i = o->get_component<engine::ui::Image>()) {
        if (i->sprite()) j["sprite"] = i->sprite_name();
        // Written only for an image that is partly see-through, so a missing "alpha" means full
        // opacity.
        if (i->color.w < 1.0f) j["alpha"] = std::round(i->color.w * 1000.0f) / 1000.0f;
    }
    if (auto* b = o->get_component<engine::ui::Button>()) j["interactable"] = b->interactable;
    return j;
}

void Runner::finish() {
    // Set before the shutdown, so a second call does nothing, even one made while the engine is
    // closing.
    if (finished_) return;
    finished_ = true;
    // Must come before the stored keys are read, so that whatever the game saves as it closes is
    // in the "end" line.
    engine_->shut_down();
    Json end;
    Json keys = Json::object();
    for (const auto& [k, v] : settings_.inner.values()) keys[k] = v;
    end["keys"] = keys;
    for (auto& [key, provider] : end_state_) end[key] = provider();
    trace_.event("end", end);
}

}  // namespace runner
