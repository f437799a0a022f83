#include "hud/MusicSwitch.h"

#include "core/StoredKeys.h"
#include "platform/engine/Engine.h"

namespace sb {

bool MusicSwitch::on() {
    return Engine::current().settings().getInt(StoredKey::MusicOn, 1) == 1;
}

void MusicSwitch::onStart() {
    show();
}

void MusicSwitch::Toggle() {
    engine().settings().setInt(StoredKey::MusicOn, on() ? 0 : 1);
    show();
}

void MusicSwitch::show() {
    const bool music = on();
    if (Image* i = onImage.get()) i->setEnabled(music);
    if (Image* i = offImage.get()) i->setEnabled(!music);
}

} // namespace sb
