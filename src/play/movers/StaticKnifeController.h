#pragma once

#include "core/EventParam.h"
#include "platform/content/Prefab.h"
#include "platform/scene/Component.h"

namespace sb {

// A fixed knife of the stage. When the bag runs into it, it leaves 20 tears at one spot of the
// bag's side that the bag last touched a fixed knife on: at the knife's height and depth, just
// inside the bag's face. These tears use no hearts and raise no first tear.
class StaticKnifeController : public Component {
public:
    static constexpr int kTearsPerContact = 20;
    static constexpr float kFaceX = 0.39f; // local x of the tears in the bag collider's space

    // Designer data.
    TemplateRef tearTemplate;

    bool LeftKnife = false;
    bool RightKnife = false;

    void LeftKnifeTrigger(EventParam);
    void RightKnifeTrigger(EventParam);

    void onCreate() override;
    void onTriggerEnter(Collider& other) override;
};

} // namespace sb
