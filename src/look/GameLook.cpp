/*
 * Creates the scene painter, the overlay and the sprite source, and hands ownership of each one to
 * the render system.
 */
#include "look/GameLook.h"

#include "look/AdOverlay.h"
#include "look/Sprites.h"
#include "look/StagePainter.h"
#include "platform/render/RenderSystem.h"

#include <memory>

namespace sb {

void installGameLook(RenderSystem& render) {
    render.setScenePainter(std::make_unique<StagePainter>());
    render.setOverlay(std::make_unique<AdOverlay>());
    render.setSprites(std::make_unique<GameSprites>());
}

} // namespace sb
