/*
 * Joins a local server, a curl client and recording services into one engine, and points the
 * promotion list address at the server's /apps path. A test stores its replies first, built with
 * png(), entry() and list(), then loads a scene and steps frames until a condition holds. Real
 * time and game time move separately: the pump helpers pass only real time, advance() steps only
 * game time, and run_until() moves both.
 */
#pragma once
// The real scenes on an engine whose HTTP is real (libcurl), aimed at a local
// server the test owns, with helpers to move both clocks and to read the panel.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "flow/GameManager.h"
#include "local_server.h"
#include "platform/core/engine.h"
#include "platform/services/http.h"
#include "platform/services/services.h"
#include "platform/ui/ui.h"
#include "promotion/PromoIconSlot.h"
#include "promotion/ServerIconAD.h"
#include "promotion/promo_settings.h"
#include "scenes/register.h"

namespace test {

using namespace engine;


inline constexpr const char* kNoPicture = "www.isNetworkError || www.isHttpError";
inline constexpr const char* kNoList = "webRequest.isNetworkError";

// A w×h PNG of one colour (RGBA).
std::string png(int w, int h, std::uint32_t rgba);

// Text is pasted in without JSON escaping, so the bundle and link must not contain quotes,
// backslashes or control characters.
inline std::string entry(int id, const std::string& bundle, bool active, const std::string& link) {
    return "{\"id\":" + std::to_string(id) + ",\"bundle_id\":\"" + bundle + "\",\"image_url\":\"\",\"active\":" +
           (active ? "true" : "false") + ",\"image_link\":\"" + link + "\",\"hit_link\":\"\"}";
}

inline std::string list(const std::vector<std::string>& entries) {
    std::string out = "[";
    for (const std::string& e : entries) {
        if (out.size() > 1) out.push_back(',');
        out.append(e);
    }
    return out + "]";
}

inline Services with_http(Services s, Http& http) {
    s.http = &http;
    return s;
}

// Member order matters: http writes to the log in services, and engine uses both, so each is built
// after what it needs. Destruction runs in reverse, so the engine goes first and the server last.
struct PromoRun {
    test::LocalServer server;
    RecordingServices services;
    CurlHttp http{services.log};
    Engine engine{with_http(services.view(), http)};

    PromoRun() {
        GameManager::forget_for_new_run();
        scenes::register_all(engine);
        services.settings.set_int("ConsentSet", 1);
        engine.system<PromoSettings>().list_url = server.url("/apps");
    }
    ~PromoRun() { GameManager::forget_for_new_run(); }

    void load(const char* scene) {
        engine.load_scene(scene);
        engine.step(0);
        engine.step(0);
    }
    // Frames of no game time until real HTTP has done what the test waits for.
    bool pump_until(const std::function<bool()>& done) {
        // 20000 rounds of at least 0.5 ms give real HTTP 10 seconds or more before the test gives
        // up.
        for (int i = 0; i < 20000; ++i) {
            if (done()) return true;
            engine.step(0);
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        return done();
    }
    void pump_frames(int n) {
        for (int i = 0; i < n; ++i) {
            engine.step(0);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // Game time in frames of 1/64 s (exact in binary, so waits end on time).
    void advance(double seconds) {
        // Rounds to the nearest frame: 1.5 seconds is 96 frames, and anything under 1/128 s is
        // none.
        for (int i = static_cast<int>(seconds * 64 + 0.5); i > 0; --i) engine.step(1.0 / 64);
    }
    // Both clocks until the condition holds: for slots that poll in game time.
    bool run_until(const std::function<bool()>& done) {
        // At most 4000 frames, which is 62.5 seconds of game time.
        for (int i = 0; i < 4000; ++i) {
            if (done()) return true;
            engine.step(1.0 / 64);
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        return done();
    }

    ServerIconAD& promo() { return *ServerIconAD::serverAdInstance; }
    GameObject& object(const std::string& name) {
        GameObject* o = engine.find_including_inactive(name);
        if (o == nullptr) ADD_FAILURE() << "no object named " << name;
        return *o;
    }
    PromoIconSlot& slot(int n) { return *object("PromoIcon" + std::to_string(n)).get_component<PromoIconSlot>(); }
    bool tile_on(int n) { return object("PromoTile" + std::to_string(n)).active_self(); }
    bool showing(int n) {
        GameObject& o = object("PromoIcon" + std::to_string(n));
        return o.active_in_hierarchy() && slot(n).showingAd && o.get_component<ui::Image>()->enabled() &&
               o.get_component<ui::Button>()->enabled();
    }
    bool tap(const std::string& name) {
        GameObject* o = engine.find(name);
        if (o == nullptr) return false;
        ui::Button* b = engine.system<ui::UiSystem>().tap(*o);
        // False as well when the button that took the tap belongs to another object.
        return b != nullptr && &b->game_object() == o;
    }
    // Checks the pointer first, so it can be polled before the scene has created the instance that
    // promo() dereferences.
    bool fetched() { return ServerIconAD::serverAdInstance && promo().adsFetched; }
    // An empty list counts as ready, so wait for fetched() before relying on this.
    bool all_ready() {
        for (const PromoIcon& i : promo().fetchedAds)
            if (!i.ready) return false;
        return true;
    }
    std::vector<std::string> messages() const {
        std::vector<std::string> out;
        for (const auto& e : services.log.entries())
            if (e.level == LogLevel::Message) out.push_back(e.text);
        return out;
    }
    std::size_t said(const char* text) const { return services.log.count(LogLevel::Message, text); }
    int ads(AdRequest r) const {
        int n = 0;
        for (const auto& e : services.ads.requests()) n += e.request == r;
        return n;
    }
};

}  // namespace test
