/*
 * Stores blend shape weights by index, growing the list on the first valid write, so reads before
 * that give 0.
 */
#include "platform/anim/SkinnedMesh.h"

#include "platform/context/EngineContext.h"
#include "platform/log/Log.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/World.h"

namespace sb {

void SkinnedMesh::setBlendShapeWeight(int index, float weight) {
    if (index < 0 || index >= blendShapeCount()) {
        // Logged once per component, so a bad index set every frame does not flood the log; the
        // flag is set even without a world.
        if (!warned_) {
            warned_ = true;
            if (World* w = gameObject().world())
                w->engine().log().error("MESH: blend shape " + std::to_string(index) + " out of range on '" +
                                        name() + "' (" + std::to_string(blendShapeCount()) + " shapes)");
        }
        return;
    }
    // Grows if shapes were added since; existing weights stay.
    if (weights_.size() < blendShapes.size()) weights_.resize(blendShapes.size(), 0.f);
    weights_[static_cast<std::size_t>(index)] = weight;
}

float SkinnedMesh::getBlendShapeWeight(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= weights_.size()) return 0.f;
    return weights_[static_cast<std::size_t>(index)];
}

} // namespace sb
