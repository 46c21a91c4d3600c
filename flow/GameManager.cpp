/*
 * Holds the single play state; forget_for_new_run invalidates references handed out before, and
 * the next Instance call starts afresh.
 */
#include "flow/GameManager.h"

GameManager* GameManager::instance = nullptr;

GameManager& GameManager::Instance() {
    if (!instance) instance = new GameManager();   // lives until the process ends
    return *instance;
}

void GameManager::forget_for_new_run() {
    delete instance;
    instance = nullptr;
}
