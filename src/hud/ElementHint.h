#pragma once

#include "core/EventParam.h"
#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"

#include <string>

namespace sb {

// The hint of a stage that introduces an element (the record's stage entry "Hint": element,
// text, target): a dark plate with its line over the target and a pulsing ring on it, from the
// stage's load until its first tear. It shows the first time the player meets the element only:
// a touch made while it shows stores the element under "HintsSeen", and after that no stage
// shows that element's hint again, whichever level or record brings it back. While it shows, the
// HUD's own touch hint waits (one hint at a time). On "UICanvas"; the hint draws on a canvas of
// its own under the HUD's panels.
class ElementHint : public Component {
public:
    static constexpr int kSortingOrder = -1;

    // The stored list of seen elements ("a,b"), read and written.
    static bool seen(const std::string& stored, const std::string& element);
    static std::string withSeen(const std::string& stored, const std::string& element);

    bool showing() const { return showing_; }
    const std::string& element() const { return element_; }

    void onCreate() override;
    void onDestroy() override;
    void onFrame() override;

    void StageLoaded(EventParam p);
    void FirstTouch(EventParam p);
    void FirstTear(EventParam p);

private:
    void build();
    void hide();
    void place();

    bool showing_ = false;
    std::string element_;
    std::string target_;
    std::string stageName_;
    ObjRef canvas_, plate_, ring_, label_;
    double since_ = 0.0;
};

} // namespace sb
