#pragma once

namespace sb {
class Registry;

// Registers the audio component: AudioSource.
void registerAudioTypes(Registry& r);
} // namespace sb
