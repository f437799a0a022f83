#pragma once

#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"
#include "platform/ui/Image.h"

namespace sb {

// The settings panel's music switch: the stored int "MusicOn" (1 on, the default; 0 off) and the
// two images that show it. The music plays while this and the sound switch are both on.
class MusicSwitch : public Component {
public:
    CompRef<Image> onImage;
    CompRef<Image> offImage;

    void onStart() override;
    void Toggle();

    static bool on(EngineContext& engine);

private:
    void show();
};

} // namespace sb
