#pragma once
// The words of the nine story dialogues of the gameplay scene.
#include <array>
#include <vector>

namespace scenes {

struct StoryLine {
    const char* speaker;
    const char* text;
};
struct StoryDialogue {
    const char* name;
    bool opening;   // an opening story starts its level; a closing one wins it
    std::vector<StoryLine> pages;
};

const std::array<StoryDialogue, 9>& story_dialogues();

}  // namespace scenes
