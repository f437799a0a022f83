#pragma once

#include "platform/scene/ObjectSource.h"

namespace sb {

class Registry;
class Resources;

// The world's templates, scenes and by-name operations, from the type registry and the
// resources of an engine.
class SceneContent final : public ObjectSource {
public:
    SceneContent(Registry& registry, Resources& resources) : registry_(&registry), resources_(&resources) {}

    std::vector<std::shared_ptr<GameObject>>
    copyTrees(const std::vector<const GameObject*>& originals) override;
    std::shared_ptr<const Prefab> loadScene(std::string_view name) override;
    const std::string& typeNameOf(const Component& c) const override;
    bool hasStringOperation(const Component& c, std::string_view op) const override;
    void callStringOperation(Component& c, std::string_view op, std::string_view arg) const override;

private:
    Registry* registry_;
    Resources* resources_;
};

} // namespace sb
