/*
 * Copies the GameManager's progress fields into a Json object, each under the field's own name.
 * main registers play_state with the runner as the end state called "play".
 */
#include "app/play_state.h"

#include "flow/GameManager.h"

namespace app {

runner::Json play_state() {
    // The values are read when the function is called, so the result is a snapshot of that moment.
    const GameManager& gm = GameManager::Instance();
    runner::Json j;
    j["win"] = gm.win;
    j["gameover"] = gm.gameover;
    j["timeover"] = gm.timeover;
    j["count_enemy"] = gm.count_enemy;
    j["innocentPeople"] = gm.innocentPeople;
    j["checkpointsCollected"] = gm.checkpointsCollected;
    j["hitAllCheckPoints"] = gm.hitAllCheckPoints;
    j["trainingCounter"] = gm.trainingCounter;
    j["englishClassScore"] = gm.englishClassScore;
    j["fingBoxCount"] = gm.fingBoxCount;
    j["isHomewrokCollect"] = gm.isHomewrokCollect;
    j["FadeProcess"] = gm.FadeProcess;
    j["animForOnce"] = gm.animForOnce;
    return j;
}

}  // namespace app
