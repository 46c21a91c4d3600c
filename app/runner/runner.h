#pragma once
// The headless runner: plays the game without a window from a script of
// inputs at a fixed frame time, and writes what happened to a trace.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/runner/noise.h"
#include "app/runner/script.h"
#include "app/runner/trace.h"
#include "app/runner/tracing_services.h"
#include "platform/core/engine.h"

namespace runner {

struct Options {
    std::uint64_t seed = 1;
    double frame_time = 1.0 / 60.0;   // both game and real time advance by this each frame
    std::string package_id = "com.studio.schoolhero";
    bool echo_log = false;            // also print plain log messages to stderr
    // A bot run takes only what a player has: the script may prepare the
    // device (stored progress, the first scene, the network) before the play
    // begins, then only inputs, waits and looks; `send` is refused outright.
    bool bot_run = false;
    double noise = 0;                 // 0..1: how unsteady the inputs are (see noise.h)
    bool state_hashes = true;         // a "hash" line at every whole second of game time
};

class Runner {
public:
    Runner(Options options, std::ostream* trace_out);
    ~Runner();
    Runner(const Runner&) = delete;
    Runner& operator=(const Runner&) = delete;

    engine::Engine& engine() { return *engine_; }
    Trace& trace() { return trace_; }
    engine::FakeHttp& http() { return http_; }
    const Options& options() const { return options_; }

    // More script commands, for layers above the platform (tap, dump, screenshot).
    // A handler returns false with a reason for a command it cannot carry out.
    using Handler = std::function<bool(const Command&, std::string& error)>;
    // `checker`, when given, checks the command's arguments with the rest of
    // the script before anything runs, as the built-in commands are.
    void add_command(std::string name, Handler handler, Handler checker = {});
    // Fields added to the trace's closing "end" line (the game's play state, say).
    void add_end_state(std::string key, std::function<Json()> provider);

    // Checks the whole script first; a faulty one runs nothing. Then plays it,
    // ends the app (the quit moment) and writes the "end" line.
    // 0: played to the end; 2: the script is faulty (errors() says why).
    int run(const ParsedScript& script);
    const std::vector<std::string>& errors() const { return errors_; }

    // Steps n frames, applying timed releases on the way.
    void advance(std::uint64_t frames);

    // A finger on the centre of an interface element, lifted after `frames`
    // frames (0: at once, as a quick tap): "clicked" (a button took it),
    // "pressed" (an on-screen control took it), "blocked" (something covers
    // it, or it is disabled), "missing" or "not-on-screen". With `clicked`
    // set to the button that took the finger when another lay over it.
    std::string touch(const std::string& name, std::uint64_t frames, std::string* clicked = nullptr);
    // A finger put on an on-screen control and kept there until lifted: its
    // id, or 0 when no finger reaches the control (missing, not on screen,
    // covered; `why` says which).
    int finger_down(const std::string& name, std::string* why = nullptr);
    void finger_up(int finger);
    Noise& noise() { return noise_; }

private:
    struct Timed {
        std::uint64_t at_frame;   // applied once this many frames have run
        std::function<void()> action;
    };
    bool check(const Command& c, std::string& error) const;
    bool allowed_in_bot_run(const Command& c, bool begun, std::string& error) const;
    void move_key(const std::string& name, bool down);
    bool execute(const Command& c, std::string& error);
    void after(std::uint64_t frames, std::function<void()> action);
    std::uint64_t frames_for(double seconds) const;
    void finish();
    void hash_if_due();
    Json describe(const std::string& name) const;
    void walk_to(const std::string& name, double seconds, double radius);

    Options options_;
    Trace trace_;
    TracingLog log_;
    TracingSettings settings_;
    TracingAnalytics analytics_;
    TracingAds ads_;
    TracingDevice device_;
    engine::FakeHttp http_;
    std::unique_ptr<engine::Engine> engine_;
    std::map<std::string, Handler, std::less<>> handlers_, checkers_;
    std::vector<std::pair<std::string, std::function<Json()>>> end_state_;
    std::vector<Timed> timed_;
    std::vector<std::string> errors_;
    Noise noise_;
    std::vector<std::string> move_keys_;   // movement keys held, as the keyboard's move
    int next_finger_ = -200;
    std::vector<std::pair<int, engine::Vec2>> fingers_;   // fingers held on controls, and where
    bool finished_ = false;
    double next_hash_at_ = 1;   // game seconds
};

}  // namespace runner
