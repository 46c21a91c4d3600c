/*
 * Walks through the child pages of one dialogue by an index, count, that the three operations
 * share. changeDialoges moves it on; readyToStart and doneDialogesNowWin close the page it stands
 * on, then hand over to the level's objectives or to the win.
 */
#include "flow/storyForLevels.h"
#include "platform/core/text.h"

#include <string>

#include "flow/GameManager.h"
#include "flow/GamePlayScript.h"
#include "flow/fade_script.h"
#include "flow/levelWiseObjectActive.h"
#include "flow/saved_progress.h"
#include "platform/core/checked.h"

using namespace engine;

void storyForLevels::operations(OperationTable& t) {
    t.add("changeDialoges", &storyForLevels::changeDialoges);
    t.add("readyToStart", &storyForLevels::readyToStart);
    t.add("doneDialogesNowWin", &storyForLevels::doneDialogesNowWin);
}

void storyForLevels::start() { count = 0; }

void storyForLevels::show_page(int index, bool on) {
    Transform* page = index >= 0 ? transform().child(static_cast<std::size_t>(index)) : nullptr;
    if (!page) {
        std::string key = "story.page:";
        key.append(name()).append("#").append(std::to_string(index));
        // The key joins object name and page, so a repeated call for the same page doesn't flood
        // the log.
        if (engine().first_time(key))
            log().error(cat("storyForLevels on '", name(), "': it has no page ", index));
        return;
    }
    page->game_object().set_active(on);
}

void storyForLevels::changeDialoges() {
    count += 1;
    // From count 0, page 0 is hidden and page 1 shown; past the last page nothing is shown and the
    // miss is logged.
    show_page(count - 1, false);
    show_page(count, true);
}

void storyForLevels::readyToStart() {
    show_page(count, false);
    if (fade_script* fade = fade_script::Static.get()) start_routine(fade->active(), "fade");
    if (GamePlayScript* play = GamePlayScript::Static.get()) play->ColorChangeToOne();
    levelWiseObjectActive* objectives = levelWiseObjectActive::Static.get();
    if (!objectives) return;
    // The level comes from the store, not from the text label; levels without a case get no
    // objective call from here.
    switch (progress::current_level(*services().settings)) {
    case 2:
        if (!GameManager::Instance().isHomewrokCollect) objectives->startLevel2();
        break;
    case 4: objectives->startLevel4(); break;
    case 10: objectives->startLevel10(); break;
    case 5: objectives->startLevel5(); break;
    case 6: objectives->startLevel6(); break;
    case 7: objectives->startLevel7(); break;
    default: break;
    }
}

void storyForLevels::doneDialogesNowWin() {
    show_page(count, false);
    if (GamePlayScript* play = GamePlayScript::Static.get()) play->LevelWin();
}
