#pragma once

#include "platform/render/Painters.h"
#include "platform/util/Color.h"

#include <array>
#include <string_view>

namespace sb {

// How the shop's skins look: the knife handle of each knife skin and the grain colours of each
// sand skin. The store icons and the stage draw from the same table, so an icon shows the skin
// as it will look in play.
using SandPalette = ParticlePalette;

Color knifeHandleColor(int skin);
Color knifeBladeColor(int skin);
// Sand skins are the particle items (100 and up); anything else is the plain sand.
SandPalette sandPalette(int particleItem);
SandPalette confettiPalette();

} // namespace sb
