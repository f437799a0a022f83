/*
 * Holds a scene object's data and the searches over its components and hierarchy. Adding a
 * component by type makes it, then attach() finds its type name and the other addComponent()
 * stores it and informs the world. Lookups test each component with dynamic_cast in the order
 * added, so a base class finds derived components too, and they ignore the component's enabled
 * flag. Hierarchy searches go through the transform's links, down to children or up to parents.
 */
#pragma once

#include "platform/scene/Component.h"
#include "platform/scene/Transform.h"

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace sb {

class World;

// A scene object: name, tag, active flag, transform and an ordered list of components.
class GameObject : public std::enable_shared_from_this<GameObject> {
public:
    // Objects must be held by a shared_ptr: Transform::setParent() calls shared_from_this() on a
    // root without a world, and ObjRef takes a weak pointer.
    explicit GameObject(std::string name = "GameObject");
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;
    ~GameObject();

    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    const std::string& tag() const { return tag_; }
    void setTag(std::string tag) { tag_ = std::move(tag); }
    bool compareTag(std::string_view tag) const { return tag_ == tag; }

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const;
    void setActive(bool active);

    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }

    // The world this object lives in; null for objects of a loaded template.
    World* world() const { return world_; }
    // Reads this object's own mark only; ancestors are not consulted.
    bool isDestroyed() const { return markedDestroy_; }
    bool dontDestroyOnLoad() const { return dontDestroyOnLoad_; }

    // Components, in the order they were added.
    std::size_t componentCount() const { return components_.size(); }
    // No range check: i must be below componentCount().
    Component& component(std::size_t i) const { return *components_[i]; }

    template <class T>
    T* getComponent() const {
        for (const auto& c : components_) {
            if (auto* t = dynamic_cast<T*>(c.get())) return t;
        }
        return nullptr;
    }
    template <class T>
    std::vector<T*> getComponents() const {
        std::vector<T*> out;
        for (const auto& c : components_) {
            if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
        }
        return out;
    }
    // First in the hierarchy below (and including) this object.
    template <class T>
    T* getComponentInChildren(bool includeInactive = false) const;
    template <class T>
    std::vector<T*> getComponentsInChildren(bool includeInactive = false) const;
    template <class T>
    T* getComponentInParent() const;

    // Adds a component; when the object is active in a world its created and enabled hooks run
    // at once.
    template <class T, class... Args>
    T& addComponent(Args&&... args) {
        static_assert(std::is_base_of_v<Component, T>);
        auto c = Component::make<T>(std::forward<Args>(args)...);
        // Taken before the pointer is moved away; it stays valid because the list then owns the
        // same heap object.
        T& ref = *c;
        attach(std::move(c), typeid(T));
        return ref;
    }
    // Adds an already made component (used by the template loader).
    Component& addComponent(std::shared_ptr<Component> c, const std::string* typeName);

    // Walks this object and its descendants depth first, parent before children.
    template <class F>
    void forEachInHierarchy(F&& f, bool includeInactive = true);

private:
    friend class World;
    friend class Transform;
    void attach(std::shared_ptr<Component> c, const std::type_info& type);

    std::string name_;
    std::string tag_ = "Untagged";
    bool activeSelf_ = true;
    bool markedDestroy_ = false;
    bool dontDestroyOnLoad_ = false;
    // While null, changes to the active flag or the components alter only this object's data and
    // no world is informed.
    World* world_ = nullptr;
    Transform transform_;
    std::vector<std::shared_ptr<Component>> components_;
};

// Defined here because reaching a child's transform needs the complete GameObject type.
template <class F>
void Transform::forEachChild(F&& f) const {
    for (const auto& c : children_)
        f(c->transform());
}

template <class F>
void GameObject::forEachInHierarchy(F&& f, bool includeInactive) {
    // Only the object's own flag is tested, so a walk started below an inactive parent still
    // visits this object, unlike the component searches below.
    if (!includeInactive && !activeSelf_) return;
    f(*this);
    // children() returns a copy made after f has run on this object, so children that f adds here
    // are visited, and later calls may change the list without upsetting the loop.
    for (Transform* c : transform_.children()) {
        c->gameObject().forEachInHierarchy(f, includeInactive);
    }
}

template <class T>
T* GameObject::getComponentInChildren(bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy()) return nullptr;
    // The object itself comes first, then the whole subtree of the first child before the second
    // child is looked at.
    if (T* t = getComponent<T>()) return t;
    for (std::size_t i = 0; i < transform_.childCount(); ++i) {
        const GameObject& child = transform_.child(i).gameObject();
        if (!includeInactive && !child.activeSelf()) continue;
        if (T* t = child.getComponentInChildren<T>(includeInactive)) return t;
    }
    return nullptr;
}

template <class T>
std::vector<T*> GameObject::getComponentsInChildren(bool includeInactive) const {
    std::vector<T*> out;
    // A lambda cannot name itself, so it receives itself as a parameter in order to recurse.
    auto walk = [&](const GameObject& go, auto& self) -> void {
        if (!includeInactive && !go.activeSelf()) return;
        for (const auto& c : go.components_) {
            if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
        }
        for (std::size_t i = 0; i < go.transform_.childCount(); ++i) {
            self(go.transform_.child(i).gameObject(), self);
        }
    };
    // Ancestors are checked once here; below this point each object's own flag is enough, since
    // the walk enters only active parents.
    if (!includeInactive && !activeInHierarchy()) return out;
    walk(*this, walk);
    return out;
}

template <class T>
T* GameObject::getComponentInParent() const {
    // Starts at this object, so its own component wins over a parent's. Active flags are not
    // considered.
    for (const Transform* t = &transform_; t; t = t->parent()) {
        if (T* c = t->gameObject().getComponent<T>()) return c;
    }
    return nullptr;
}

} // namespace sb
