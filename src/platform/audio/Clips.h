#pragma once

#include <string>
#include <vector>

namespace sb {

// The game's sounds are short clips made here rather than files: "tear" a soft rip, "click",
// "chime", "stars" a rising sparkle, "purchase" a bright arpeggio, "fail" a falling pair of
// tones, "coin" a short tick, and "music" an eight-second loop that ends where it begins; any
// other name gives the click, so that nothing is silent by accident. Every sound device plays
// these same samples.
constexpr int kClipRate = 44100;

// Every clip a sound device should make ready, by name.
inline constexpr const char* kClipNames[] = {"tear",     "click", "chime", "stars",
                                             "purchase", "fail",  "coin",  "music"};

// The samples of a clip, mono, -1..1, at kClipRate.
std::vector<float> makeClip(const std::string& name);

} // namespace sb
