/*
 * Typing runs as a routine that both start() and btnBook() launch, and the label is looked up
 * again for each letter, so a label that vanishes only loses letters.
 */
#include "missions/story_book.h"

#include "flow/saved_progress.h"
#include "platform/core/checked.h"
#include "platform/ui/ui.h"

using namespace engine;

namespace {

ui::Text* story_label(const Component& owner) {
    GameObject* o = checked_find("story_text", owner);
    return o ? o->get_component<ui::Text>() : nullptr;
}

}  // namespace

void BookReadingScript::start() {
    Count = 0;
    levelNum = 0;
    Counter = 1;
    btnBook();
}

void BookReadingScript::btnBook() {
    // Levels count from 1 and lines from 0: level 3 types lineTxt[2], level 4 types nothing.
    levelNum = progress::current_level(*services().settings) - 1;
    // A routine still typing would mix its letters into the new line.
    stop_all_routines();
    if (ui::Text* label = story_label(*this)) label->text.clear();
    start_routine(AutoType(), "AutoType");
}

Routine BookReadingScript::AutoType() {
    co_await wait(kPauseBefore);
    if (Counter != 1) co_return;
    // Only the first levels have a line: elsewhere the book stays blank.
    if (levelNum < 0 || levelNum >= static_cast<int>(lineTxt.size())) co_return;
    const std::string line = lineTxt[static_cast<std::size_t>(levelNum)];
    for (char ch : line) {
        ++Count;
        if (ui::Text* label = story_label(*this)) label->text += ch;
        co_await wait(kLetterEvery);
    }
}
