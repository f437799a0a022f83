#include "hud/MusicSwitch.h"

#include "platform/engine/Engine.h"

namespace sb {

namespace {
constexpr const char* kKey = "MusicOn";
}

bool MusicSwitch::on() {
    return Engine::current().settings().getInt(kKey, 1) == 1;
}

void MusicSwitch::onStart() {
    show();
}

void MusicSwitch::Toggle() {
    engine().settings().setInt(kKey, on() ? 0 : 1);
    show();
}

void MusicSwitch::show() {
    const bool music = on();
    if (Image* i = onImage.get()) i->setEnabled(music);
    if (Image* i = offImage.get()) i->setEnabled(!music);
}

} // namespace sb
