#pragma once

#include "platform/scene/Component.h"

#include <cstdint>
#include <string>

namespace sb {

// Plays one clip on the engine's audio backend. A disabled source (or one on an inactive
// object) stays silent: play() then does nothing, which is how the game mutes sound.
class AudioSource : public Component {
public:
    std::string clip;
    float pitch = 1.f;
    float volume = 1.f;
    bool loop = false;
    bool playOnAwake = false;

    void play();
    void stop();
    bool isPlaying() const;

    void onEnable() override;
    void onDisable() override;

private:
    std::uint64_t id_ = 0;
};

} // namespace sb
