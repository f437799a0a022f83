#pragma once

namespace sb {

class RenderSystem;

// Gives the render system the game's look: the stage painter, the ad screens and the sprites.
void installGameLook(RenderSystem& render);

} // namespace sb
