#pragma once

#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"

namespace sb {

class LevelManager;

// Frames the stage on a tall phone, beside the main camera: the camera keeps only the share of
// its width that the stage's objects (and a margin) take, so a narrow screen shows the play
// larger instead of empty ground, and the ground line keeps its height above the screen's
// bottom edge, so the height a tall screen adds goes to the sky above the stage rather than to
// the ground below it. Worked out once per stage and camera place; the world, and where a
// pointer step of a script lands in it, stay what they are at the reference size.
class StageFraming : public Component {
public:
    float margin = 0.06f;  // share of the half width kept beyond the outermost object
    float minKeep = 0.7f;  // never keeps less than this share of the width
    bool pinGround = true; // false: the picture stays centred on a tall screen

    void onFrame() override;

    // The share of the camera's reference half width that the stage needs (for tests).
    float needed() const { return needed_; }
    // The ground line's row on the reference screen (a share of its height from the bottom).
    float groundRow() const { return groundRow_; }

private:
    CompRef<LevelManager> levels_;
    const GameObject* stage_ = nullptr;
    float cameraX_ = 0.f;
    float needed_ = 1.f;
    float groundRow_ = 0.f;
};

} // namespace sb
