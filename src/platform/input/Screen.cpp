/*
 * Obtains the Screen through the given engine's class state.
 */
#include "platform/input/Screen.h"

#include "platform/context/EngineContext.h"

namespace sb {

Screen& Screen::of(EngineContext& engine) {
    return engine.classState<Screen>();
}

} // namespace sb
