#pragma once

#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"

#include <string>

namespace sb {

// What the store answers to a tap, on the store's object. A purchase the balance cannot pay
// shakes the item's tile and the balance, their price pills flashing red; a purchase made shows
// the unlock moment: the new skin's icon popping in over the store with its title, for
// `seconds` or until a tap. Both run on real time (the store pauses the game). Item records
// bind their onFailedBuy and onSuccessfulBuy to Refuse and Unlock with their id.
class StoreFeedback : public Component {
public:
    CompRef<RectTransform> coins; // the balance pill
    ObjRef moment;                // the unlock moment (inactive), a button over the store
    CompRef<Image> momentIcon;
    CompRef<Text> momentTitle;
    float seconds = 0.6f;

    void onFrame() override;
    void Refuse(int id);
    void Unlock(int id);
    void Skip();

    bool showing() const { return momentSince_ >= 0.0; }

private:
    CompRef<RectTransform> shaken_;
    glm::vec2 shakenHome_{0.f}, coinsHome_{0.f}, iconSize_{0.f};
    double shakeSince_ = -1.0, momentSince_ = -1.0;
    CompRef<Image> pill_, coinsPill_;
    Color pillColor_{}, coinsColor_{};
};

} // namespace sb
