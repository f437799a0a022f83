/*
 * Keeps a HUD text in step with the level in play: CurNextLevel brings the level number, textFor
 * turns it into a world, and the listener added in onCreate is removed again in onDestroy.
 */
#include "hud/WorldLabel.h"

#include "core/EventManager.h"
#include "core/Worlds.h"
#include "platform/scene/GameObject.h"
#include "platform/ui/Text.h"

namespace sb {

std::string WorldLabel::textFor(int level) {
    return "WORLD " + std::to_string(worldOfLevel(level));
}

void WorldLabel::onCreate() {
    EventManager::AddListener(EventName::CurNextLevel, this, &WorldLabel::CurNextLevel);
}

void WorldLabel::onDestroy() {
    EventManager::RemoveListener(EventName::CurNextLevel, this, &WorldLabel::CurNextLevel);
}

void WorldLabel::CurNextLevel(EventParam p) {
    if (Text* text = gameObject().getComponent<Text>()) text->text = textFor(p.ParamInt);
}

} // namespace sb
