#pragma once

namespace sb {

// A subsystem that the frame loop drives at fixed points (physics, particles, UI events,
// rendering, outside-library stand-ins). Systems are owned by the engine.
class EngineSystem {
public:
    virtual ~EngineSystem() = default;
    virtual void beforeFrame() {}             // input phase, after pointer events were queued
    virtual void physicsStep(float /*dt*/) {} // after per-step hooks and kinematic moves
    virtual void afterFrameHooks() {}         // after routines (outside-library notifications)
    virtual void particleStep(float /*dt*/) {}
    virtual void endOfFrame() {}
    virtual void render() {}
    virtual void applicationFocus(bool /*focused*/) {} // after the components heard it
};

} // namespace sb
