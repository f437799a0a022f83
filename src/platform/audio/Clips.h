#pragma once

#include <string>
#include <vector>

namespace sb {

// The game's sounds are short clips made here rather than files: "tear" a soft rip, "click",
// "chime"; any other name gives the click, so that nothing is silent by accident. Every sound
// device plays these same samples.
constexpr int kClipRate = 44100;

// The samples of a clip, mono, -1..1, at kClipRate.
std::vector<float> makeClip(const std::string& name);

} // namespace sb
