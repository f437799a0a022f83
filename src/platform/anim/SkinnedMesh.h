#pragma once

#include "platform/scene/Component.h"

#include <string>
#include <vector>

namespace sb {

// Stand-in for a skinned mesh: it holds the blend-shape weights the renderer applies.
class SkinnedMesh : public Component {
public:
    std::vector<std::string> blendShapes{"Key 1"}; // names of the mesh's shapes, in index order

    // Out-of-range indices are a content mistake: logged once per mesh, otherwise ignored.
    void setBlendShapeWeight(int index, float weight);
    float getBlendShapeWeight(int index) const;
    int blendShapeCount() const { return static_cast<int>(blendShapes.size()); }

private:
    std::vector<float> weights_;
    bool warned_ = false;
};

} // namespace sb
