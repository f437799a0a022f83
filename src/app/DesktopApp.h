#pragma once

namespace sb {

class GameApp;

// The desktop game around a booted GameApp: the window, its events as pointer and application
// notifications (PlayLoop), real frame time, rendering, sound and the screenshot of
// `--screenshot FILE`.
// Without a display it says so and runs the headless loop instead; a screenshot is then drawn
// off screen (SDL's offscreen driver with EGL).
// Returns the process exit code.
int runDesktop(GameApp& app);

} // namespace sb
