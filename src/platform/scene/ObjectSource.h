#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace sb {

class Component;
class GameObject;
class Prefab;

// What the world takes from the content layer above it: copies of object trees with their
// designer fields, scenes by name, and the operations designers may call by name.
class ObjectSource {
public:
    virtual ~ObjectSource() = default;

    // Copies of the trees, made together: a reference from inside one of them to an object or
    // component of any of them points at its copy; other references are kept. The copies belong
    // to no world yet.
    virtual std::vector<std::shared_ptr<GameObject>>
    copyTrees(const std::vector<const GameObject*>& originals) = 0;
    // The objects of a scene, or null when it does not load (the reason is logged).
    virtual std::shared_ptr<const Prefab> loadScene(std::string_view name) = 0;
    // The registered name of c's type (else its C++ name); the string lives as long as the source.
    virtual const std::string& typeNameOf(const Component& c) const = 0;
    // Whether c's type has a registered operation `op` taking one string.
    virtual bool hasStringOperation(const Component& c, std::string_view op) const = 0;
    // Calls it (hasStringOperation said so).
    virtual void callStringOperation(Component& c, std::string_view op, std::string_view arg) const = 0;
};

} // namespace sb
