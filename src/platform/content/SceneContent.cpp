/*
 * Answers the world's requests for object copies, scenes and by-name operations by passing them to
 * the type registry and the resources, both held as plain pointers that are not owned here.
 */
#include "platform/content/SceneContent.h"

#include "platform/content/Registry.h"
#include "platform/content/Resources.h"

#include <typeindex>

namespace sb {

namespace {
// Null covers an unregistered type, an unknown operation and one that takes no string, so asking
// and calling follow the same rule.
const OperationInfo* stringOperation(const Registry& registry, const Component& c, std::string_view op) {
    const TypeInfo* info = registry.find(std::type_index(typeid(c)));
    const OperationInfo* o = info ? info->operation(op) : nullptr;
    return o && o->arg == OpArgKind::String ? o : nullptr;
}
} // namespace

std::vector<std::shared_ptr<GameObject>>
SceneContent::copyTrees(const std::vector<const GameObject*>& originals) {
    CopyContext ctx;
    ctx.registry = registry_;
    std::vector<std::shared_ptr<GameObject>> made;
    made.reserve(originals.size());
    for (const GameObject* o : originals)
        made.push_back(cloneTree(*o, ctx));
    // Fields wait until every tree is cloned: the context must already map each original before a
    // reference from one tree into another can find its copy.
    for (const GameObject* o : originals)
        cloneFields(*o, ctx);
    return made;
}

std::shared_ptr<const Prefab> SceneContent::loadScene(std::string_view name) {
    return resources_->loadScene(name);
}

const std::string& SceneContent::typeNameOf(const Component& c) const {
    return registry_->nameOf(c);
}

bool SceneContent::hasStringOperation(const Component& c, std::string_view op) const {
    return stringOperation(*registry_, c, op) != nullptr;
}

void SceneContent::callStringOperation(Component& c, std::string_view op, std::string_view arg) const {
    if (const OperationInfo* o = stringOperation(*registry_, c, op)) o->call(c, OpArg(std::string(arg)));
}

} // namespace sb
