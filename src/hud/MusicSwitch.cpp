/*
 * Flips the stored music setting between 1 and 0 and redraws both images from the store, at start
 * and after each toggle, so the picture follows the saved value.
 */
#include "hud/MusicSwitch.h"

#include "core/StoredKeys.h"
#include "platform/context/EngineContext.h"
#include "platform/storage/StoredSettings.h"

namespace sb {

bool MusicSwitch::on(EngineContext& engine) {
    return engine.settings().getInt(StoredKey::MusicOn, 1) == 1;
}

void MusicSwitch::onStart() {
    show();
}

void MusicSwitch::Toggle() {
    engine().settings().setInt(StoredKey::MusicOn, on(engine()) ? 0 : 1);
    show();
}

void MusicSwitch::show() {
    const bool music = on(engine());
    if (Image* i = onImage.get()) i->setEnabled(music);
    if (Image* i = offImage.get()) i->setEnabled(!music);
}

} // namespace sb
