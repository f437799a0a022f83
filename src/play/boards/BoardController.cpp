#include "play/boards/BoardController.h"

#include "core/EventManager.h"
#include "platform/scene/GameObject.h"
#include "play/boards/BoardLeftMove.h"
#include "play/movers/PressThrough.h"

namespace sb {

void BoardController::onCreate() {
    hearPressesThroughTouchArea(engine());
}

void BoardController::onStart() {
    enableParts(false);
}

void BoardController::enableParts(bool on) {
    for (Transform* child : transform().children()) {
        if (auto* part = child->gameObject().getComponent<BoardLeftMove>()) part->setEnabled(on);
    }
}

// The parts follow the hold at once as well as every frame: a part enabled for the first time
// runs its start first, and a press heard before the frame's starts lets the parts turn from
// the frame of the press.
void BoardController::onPressed() {
    if (!isValidTouch(engine())) return;
    _isRotating = true;
    enableParts(true);
}

void BoardController::onReleased() {
    // A release over a button or panel leaves the group turning until a valid release.
    if (!isValidTouch(engine())) return;
    _isRotating = false;
    enableParts(false);
}

void BoardController::onFrame() {
    if (_isRotating) EventManager::TriggerEvent(EventName::BoardMoveController);
    enableParts(_isRotating);
}

} // namespace sb
