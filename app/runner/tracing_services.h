/*
 * Implements the engine's service interfaces on top of one shared Trace, so events from different
 * services land in a single stream in the order of the calls. Each class keeps only a reference to
 * that Trace, which must therefore outlive them all. Settings and ads also wrap an inner object
 * that does the keeping, and the device has public members through which its owner sets the
 * network state and the reaction to quitting.
 */
#pragma once
// The services of a headless run: everything stays in the process, and every
// call the game makes is written to the trace.
#include <string>

#include "app/runner/trace.h"
#include "platform/services/services.h"

namespace runner {

class TracingLog final : public engine::Log {
public:
    TracingLog(Trace& t, bool echo) : trace_(t), echo_(echo) {}
    void write(engine::LogLevel level, std::string_view text) override;

private:
    Trace& trace_;
    bool echo_;
    engine::StderrLog stderr_;
};

class TracingSettings final : public engine::SettingsStore {
public:
    explicit TracingSettings(Trace& t) : trace_(t) {}
    // Reads go straight to the inner store and leave no event; of the settings calls only set_int
    // is traced.
    std::int32_t get_int(std::string_view key) const override { return inner.get_int(key); }
    void set_int(std::string_view key, std::int32_t value) override;
    bool has_key(std::string_view key) const override { return inner.has_key(key); }
    bool durable() const override { return inner.durable(); }
    void checkpoint() override { inner.checkpoint(); }
    // Public, so its owner can reach the store directly; a value set through it shows up in
    // get_int but not in the trace.
    engine::MemorySettings inner;

private:
    Trace& trace_;
};

class TracingAnalytics final : public engine::Analytics {
public:
    explicit TracingAnalytics(Trace& t) : trace_(t) {}
    void report(std::string_view event, std::string_view key, std::string_view value) override;

private:
    Trace& trace_;
};

class TracingAds final : public engine::Ads {
public:
    TracingAds(Trace& t, engine::SettingsStore& s) : trace_(t), inner_(s) {}
    void initialize() override;
    void show_banner() override;
    void hide_banner() override;
    void show_interstitial() override;
    void rate() override;

private:
    void forward(void (engine::Ads::*request)());
    Trace& trace_;
    engine::RecordingAds inner_;
};

class TracingDevice final : public engine::Device {
public:
    TracingDevice(Trace& t, std::string package_id) : trace_(t), package_id_(std::move(package_id)) {}
    bool network_reachable() const override { return reachable; }
    bool open_url(std::string_view url) override;
    std::string package_id() const override { return package_id_; }
    void quit() override;
    // There is no screen to turn, so the request is dropped without an event.
    void request_landscape_left() override {}
    // What network_reachable() answers; setting it to false makes the game see itself offline from
    // its next query.
    bool reachable = true;
    // Empty until the owner sets it; quit() then leaves its event and does nothing more.
    std::function<void()> on_quit;

protected:
    void buzz() override;

private:
    Trace& trace_;
    std::string package_id_;
};

}  // namespace runner
