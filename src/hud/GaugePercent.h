#pragma once

#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"
#include "platform/ui/Image.h"

namespace sb {

// Shows a fill-amount image's value on the text of its own object, as "NN %".
class GaugePercent : public Component {
public:
    CompRef<Image> gauge;

    void onFrame() override;
};

} // namespace sb
