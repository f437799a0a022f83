#pragma once

#include "core/EventManager.h"
#include "core/LevelManager.h"

namespace sb::preview {

// Shows `level` from its first stage as the game does when play moves on to it: the HUD first
// clears the old level's stage dots, then the level loads and makes its own.
inline void showLevel(LevelManager& levels, int level) {
    EventParam clear;
    clear.ParamBool = true;
    EventManager::TriggerEvent(EventName::LevelStageClear, clear);
    levels.LoadLevel(level, nullptr, false);
}

} // namespace sb::preview
