#pragma once
// What the game asks of the phone (or desktop) it runs on.
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

class Log;

// True for absolute http:// and https:// addresses with a host and nothing
// that could smuggle in another command or scheme (control characters, spaces).
bool is_web_url(std::string_view url);

// Percent-encodes text for use as one query value: RFC 3986 unreserved
// characters (A-Z a-z 0-9 - . _ ~) stay, every other byte becomes %XX (uppercase).
std::string url_encode_query_value(std::string_view text);

class Device {
public:
    virtual ~Device() = default;
    // Every buzz of the game comes through here, so the player's switch holds
    // for every caller.
    void vibrate() {
        if (vibration_on_) buzz();
    }
    void set_vibration(bool on) { vibration_on_ = on; }
    bool vibration_on() const { return vibration_on_; }
    virtual bool network_reachable() const = 0;
    // Opens http(s) addresses with the system handler; anything else is refused
    // (logged, returns false). Never goes through a shell.
    virtual bool open_url(std::string_view url) = 0;
    virtual std::string package_id() const = 0;
    virtual void quit() = 0;
    virtual void request_landscape_left() = 0;

protected:
    virtual void buzz() = 0;

private:
    bool vibration_on_ = true;
};

// Desktop: reachability from the network interfaces, URLs through xdg-open
// (spawned directly, arguments never parsed by a shell), vibration logged.
class DesktopDevice final : public Device {
public:
    DesktopDevice(std::string package_id, Log& log, std::function<void()> on_quit);
    bool network_reachable() const override;
    bool open_url(std::string_view url) override;
    std::string package_id() const override { return package_id_; }
    void quit() override;
    void request_landscape_left() override {}

protected:
    void buzz() override;

private:
    std::string package_id_;
    Log& log_;
    std::function<void()> on_quit_;
};

class RecordingDevice final : public Device {
public:
    explicit RecordingDevice(std::string package_id = "com.studio.schoolhero") : package_id_(std::move(package_id)) {}
    bool network_reachable() const override { return reachable; }
    bool open_url(std::string_view url) override;
    std::string package_id() const override { return package_id_; }
    void quit() override { ++quits; if (on_quit) on_quit(); }
    void request_landscape_left() override { ++orientation_requests; }

    int vibrations = 0;
    int quits = 0;
    int orientation_requests = 0;
    bool reachable = true;
    std::vector<std::string> opened_urls;   // only the accepted ones
    std::function<void()> on_quit;

protected:
    void buzz() override { ++vibrations; }

private:
    std::string package_id_;
};

}  // namespace engine
