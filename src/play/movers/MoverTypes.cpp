/*
 * Enters the mover and board components in the registry under text names, together with the fields
 * and operations to be reached by name. The strings are separate from the C++ identifiers, so
 * renaming a member does not rename its entry. Members left out, such as current and WPradius,
 * start from the defaults in their headers.
 */
#include "play/movers/MoverTypes.h"

#include "platform/content/Registration.h"
#include "play/boards/BoardController.h"
#include "play/boards/BoardDragMove.h"
#include "play/boards/BoardLeftMove.h"
#include "play/movers/BucketMovement.h"
#include "play/movers/GearMovement.h"
#include "play/movers/OpenCubeObject.h"
#include "play/movers/SandbagMovement.h"
#include "play/movers/StaticKnifeController.h"

namespace sb {

void registerMoverTypes(Registry& r) {
    // Nothing in SandbagMovement calls the two operations itself; their entries here are what lets
    // wiring reach them by name.
    r.component<SandbagMovement>("SandbagMovement")
        .field("xDuzlemindeHareket", &SandbagMovement::xDuzlemindeHareket)
        .field("XwayPoints", &SandbagMovement::XwayPoints)
        .field("speed", &SandbagMovement::speed)
        .operation("AnimStop", &SandbagMovement::AnimStop)
        .operation("SandbagMoveY", &SandbagMovement::SandbagMoveY);
    r.component<BucketMovement>("BucketMovement")
        .field("xDuzlemindeHareket", &BucketMovement::xDuzlemindeHareket)
        .field("yDuzlemindeHareket", &BucketMovement::yDuzlemindeHareket)
        .field("XwayPoints", &BucketMovement::XwayPoints)
        .field("YwayPoints", &BucketMovement::YwayPoints)
        .field("speed", &BucketMovement::speed);
    r.component<GearMovement>("GearMovement").field("moveSpeed", &GearMovement::moveSpeed);
    r.component<StaticKnifeController>("StaticKnifeController")
        .field("tearTemplate", &StaticKnifeController::tearTemplate);
    r.component<OpenCubeObject>("OpenCubeObject").field("Kapilar", &OpenCubeObject::Kapilar);
    r.component<BoardController>("BoardController");
    // The turning speed is not registered, so parts start at the header's 100 degrees per second.
    r.component<BoardLeftMove>("BoardLeftMove")
        .field("Left", &BoardLeftMove::Left)
        .field("Right", &BoardLeftMove::Right);
    // Only the marker objects are registered; BoardDragMove looks up their bodies itself in
    // onCreate.
    r.component<BoardDragMove>("BoardDragMove")
        .field("minGameobject", &BoardDragMove::minGameobject)
        .field("maxGameobject", &BoardDragMove::maxGameobject)
        .field("XDuzlemHareket", &BoardDragMove::XDuzlemHareket)
        .field("YDuzlemHareket", &BoardDragMove::YDuzlemHareket);
}

} // namespace sb
