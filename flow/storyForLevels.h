#pragma once
// One story dialogue: an object whose children are its pages, shown one at a
// time. Every page but the last steps on; the last either starts the level
// (an opening story) or wins it (a closing dialogue).
#include "platform/core/engine.h"

class storyForLevels : public engine::Component {
public:
    enum class LevelType { Level2Story = 0, Level3Story = 1, Level4Story = 2, Level5Story = 3 };
    LevelType text = LevelType::Level2Story;   // a label for the scene's author

    void start() override;
    void operations(engine::OperationTable& t) override;

    void changeDialoges();
    void readyToStart();
    void doneDialogesNowWin();

    int page() const { return count; }

private:
    void show_page(int index, bool on);
    int count = 0;
};
