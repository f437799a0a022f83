#include "app/GameTypes.h"

#include "core/CoreTypes.h"

namespace sb {

void registerAllTypes(Registry& r) {
    registerCoreTypes(r);
}

} // namespace sb
