#pragma once

#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"

#include <vector>

namespace sb {

// A cube whose two doors slide open when the player taps it.
class OpenCubeObject : public Component {
public:
    // Designer data: the doors; only the first two are moved.
    std::vector<ObjRef> Kapilar;

    void onCreate() override;
    void onPressed() override;
};

} // namespace sb
