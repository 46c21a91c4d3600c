#pragma once
// The real scenes on an engine with recording services, stepped at 60 frames
// a second, with a finger that taps interface objects by name.
#include <gtest/gtest.h>

#include <string>

#include "flow/GameManager.h"
#include "flow/MainMenuScript.h"
#include "platform/core/engine.h"
#include "platform/ui/ui.h"
#include "scenes/register.h"

namespace test {

struct Game {
    engine::RecordingServices services;
    engine::Engine engine{services.view()};

    explicit Game(int level = 1, int unlocked = 1) {
        GameManager::forget_for_new_run();
        MainMenuScript::memory_notice_said = false;
        scenes::register_all(engine);
        set("ConsentSet", 1);
        set("levelConditions", level);
        set("Level", unlocked);
    }
    ~Game() { GameManager::forget_for_new_run(); }

    void set(const char* key, int value) { services.settings.set_int(key, value); }
    int get(const char* key) const { return services.settings.get_int(key); }
    GameManager& gm() { return GameManager::Instance(); }

    void load(const char* scene) {
        engine.load_scene(scene);
        frames(2);   // loaded, then started
    }
    void frames(int n, double dt = 1.0 / 60) {
        for (int i = 0; i < n; ++i) engine.step(dt);
    }
    void seconds(double s, double dt = 1.0 / 60) { frames(static_cast<int>(s / dt + 0.5), dt); }

    engine::GameObject& object(const std::string& name) {
        engine::GameObject* o = engine.find_including_inactive(name);
        if (!o) ADD_FAILURE() << "no object named " << name;
        return *o;
    }
    bool active(const std::string& name) {
        engine::GameObject* o = engine.find_including_inactive(name);
        return o && o->active_in_hierarchy();
    }
    // A finger on the object's centre; true when its own button clicked.
    bool tap(const std::string& name) {
        engine::GameObject* o = engine.find(name);
        if (!o) return false;
        engine::ui::Button* b = engine.system<engine::ui::UiSystem>().tap(*o);
        return b && &b->game_object() == o;
    }
    // Through the opening story as a player reads it: Next to its last page,
    // then Start. True when Start was there to tap.
    bool past_the_opening_story() {
        while (tap("Next")) {}
        return tap("Start");
    }

    int reports(const std::string& event, const std::string& key, const std::string& value = {}) const {
        int n = 0;
        for (const auto& r : services.analytics.reports())
            if (r.event == event && r.key == key && (value.empty() || r.value == value)) ++n;
        return n;
    }
    int ads(engine::AdRequest request) const {
        int n = 0;
        for (const auto& r : services.ads.requests()) n += r.request == request;
        return n;
    }
};

}  // namespace test
