#pragma once

namespace sb {

class EngineContext;

// Stage objects that the player presses sit under the full-screen touch area, which takes
// every press for the knife; they ask the event system to cast presses at the colliders too.
void hearPressesThroughTouchArea(EngineContext& engine);

// The press rule of the boards: no interface element under the pointer, or only the touch
// area ("KnifeMovementImage"). A press over a button or panel does not count.
bool isValidTouch(EngineContext& engine);

} // namespace sb
