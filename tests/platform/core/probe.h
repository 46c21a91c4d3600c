/*
 * Lets tests drive the engine frame by frame by hand and read back, as labelled text lines, which
 * lifecycle callbacks a component received and in what order. Probes hold their journal by
 * reference, so it must outlive them, including the callbacks of the engine's teardown.
 */
#pragma once
// A component that writes every step it hears into a shared journal.
#include <string>
#include <vector>

#include "platform/core/engine.h"

namespace test {

struct Journal {
    std::vector<std::string> lines;
    void add(std::string s) { lines.push_back(std::move(s)); }
    // Hands over the lines and leaves the journal empty, so the next take() holds only what came
    // after.
    std::vector<std::string> take() { return std::exchange(lines, {}); }
};

class Probe : public engine::Component {
public:
    Probe(Journal& j, std::string label) : j_(j), label_(std::move(label)) {}
    void awake() override { j_.add(label_ + ".awake"); }
    void on_enable() override { j_.add(label_ + ".enable"); }
    void start() override { j_.add(label_ + ".start"); }
    void update() override {
        if (log_updates) j_.add(label_ + ".update");
    }
    void on_disable() override { j_.add(label_ + ".disable"); }
    void on_destroy() override { j_.add(label_ + ".destroy"); }
    void on_application_quit() override { j_.add(label_ + ".quit"); }
    bool log_updates = false;

protected:
    Journal& j_;
    std::string label_;
};

// An engine with recording services, stepping at 60 frames a second.
struct World {
    engine::RecordingServices services;
    engine::Engine engine{services.view()};
    void frames(int n, double dt = 1.0 / 60) {
        for (int i = 0; i < n; ++i) engine.step(dt);
    }
    void seconds(double s, double dt = 1.0 / 60) {
        // Adding 0.5 rounds to the nearest frame, as the division may land just under a whole
        // number: 0.45 s at 1/60 gives 27.
        const int n = static_cast<int>(s / dt + 0.5);
        frames(n, dt);
    }
};

}  // namespace test
