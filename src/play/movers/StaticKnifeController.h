#pragma once

#include "core/EventParam.h"
#include "platform/content/Prefab.h"
#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"

#include <vector>

namespace sb {

// A fixed knife of the stage. When the bag runs into it, it leaves 20 tears at one spot of the
// bag's side that the bag last touched a fixed knife on: at the knife's height and depth, just
// inside the bag's face. These tears use no hearts and raise no first tear.
//
// A bag left drifting against the knives touches them again and again; the tears of earlier
// contacts whose streams have stopped and whose sand has landed are removed at the next contact,
// so the stage's objects stay bounded however long it runs.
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

    // Tears of this knife still in the world (for tests).
    std::size_t liveTears() const { return tears_.size(); }

private:
    void removeSpentTears();

    std::vector<ObjRef> tears_;
};

} // namespace sb
