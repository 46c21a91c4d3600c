#pragma once
// Gives each level its cast and its goal inside the shared gameplay scene:
// switches level-specific objects when the scene starts and when a level's
// opening story ends, runs the steps that the homework, the classroom and the
// escort trigger, and checks the play state's counters against the levels'
// targets every frame.
#include <vector>

#include "platform/core/engine.h"

class levelWiseObjectActive : public engine::Component {
public:
    using ObjectRef = engine::Ref<engine::GameObject>;

    std::vector<ObjectRef> fatBoys;     // twelve groups of level characters
    std::vector<ObjectRef> GoArrow;     // 0: towards the homework (level 2)
    std::vector<ObjectRef> BackArrow;   // 0: back to the delivery point (level 2)
    std::vector<ObjectRef> Enemies;     // the five enemies of level 5
    std::vector<ObjectRef> miniGames;   // 0: the class game of level 3, 1: of level 9
    std::vector<ObjectRef> slingshots;  // the slingshot set of level 7
    ObjectRef homeworkDeliveryAnim;
    ObjectRef classRoom;
    ObjectRef bat;
    ObjectRef schoolPublic;
    static inline engine::Ref<levelWiseObjectActive> Static;

    levelWiseObjectActive() { set_execution_order(-30); }

    void start() override;
    void update() override;
    void on_destroy() override;
    void operations(engine::OperationTable& t) override;

    void startLevel2();
    void afterPickupHomework();
    void homeworkDeliveryDialoges();
    void takeClass();
    void startLevel4();
    void startLevel5();
    void startLevel6();
    void startLevel7();
    void startLevel8();
    void startLevel10();
    void saveEscort();

private:
    // Level 6: Marlowe's run, and whether the race has been decided.
    engine::Ref<engine::GameObject> racer_;
    bool race_decided_ = false;
    void closing_dialogue(std::size_t fat_boys, std::size_t story);
    void fade();
    void show_story(std::size_t index);
    int current_level() const;
};
