#pragma once

#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"

#include <vector>

namespace sb {

// A bucket that travels for the whole stage, along one waypoint list or two. With both lists
// on, one index serves both, so arriving on either list sends the bucket on to the next
// waypoint of both; the lists are meant to be of equal length.
class BucketMovement : public Component {
public:
    // Designer data.
    bool xDuzlemindeHareket = false;
    bool yDuzlemindeHareket = false;
    std::vector<ObjRef> XwayPoints;
    std::vector<ObjRef> YwayPoints;
    float speed = 1.f;

    int current = 0;
    float WPradius = 1.f;

    void onFrame() override;
};

} // namespace sb
