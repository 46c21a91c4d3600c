#pragma once
// The level selection screen: two panels of missions behind two tabs, the
// selected mission's story picture and tick, and Play, which stores the
// mission as the current level, shows a loading screen and loads the gameplay
// scene in the background with a progress bar.
#include <memory>
#include <vector>

#include "platform/core/engine.h"

namespace engine::ui {
class Image;
}

class LevelsScript : public engine::Component {
public:
    using ObjectRef = engine::Ref<engine::GameObject>;

    std::shared_ptr<const engine::SceneLoad> bar;
    std::vector<ObjectRef> MainMissionsButton;   // the two tabs
    std::vector<ObjectRef> MainMissions;         // the two panels
    std::vector<ObjectRef> Missions;             // ten entries; each highlights through its child "Highlight"
    std::vector<ObjectRef> MissionLocks;
    std::vector<ObjectRef> MissionTick;          // ten ticks
    ObjectRef loadingMenu;
    ObjectRef filling;
    ObjectRef loadingAd;
    ObjectRef fillingAd;

    void awake() override;
    void start() override;
    void update() override;
    void on_application_quit() override;
    void operations(engine::OperationTable& t) override;

    void btnMainMission(int num);
    void btnMissions(int num);
    void btnPlay();
    void btnHome();
    void AdCall();
    void LoadLevel();

    int selected() const { return number; }

private:
    void highlight(int mission);
    void show_story(int mission);
    void set_bar(ObjectRef& bar_object, const char* field, float width);
    engine::ui::Image* tab_image(std::size_t tab);

    bool btnPress = false;
    bool isOk = false;
    int number = 0;
};
