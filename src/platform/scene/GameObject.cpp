/*
 * Keeps an object's own active flag and its component list, and tells the world, if there is one,
 * when either changes.
 */
#include "platform/scene/GameObject.h"

#include "platform/scene/World.h"

namespace sb {

GameObject::GameObject(std::string name) : name_(std::move(name)), transform_(*this) {}

GameObject::~GameObject() = default;

// One inactive ancestor is enough for false, whatever this object's own flag says.
bool GameObject::activeInHierarchy() const {
    for (const Transform* t = &transform_; t; t = t->parent()) {
        if (!t->gameObject().activeSelf_) return false;
    }
    return true;
}

void GameObject::setActive(bool active) {
    if (activeSelf_ == active) return;
    activeSelf_ = active;
    if (world_) world_->refreshActivation(*this);
}

// Keeps the typeName pointer without copying the string, so the string must outlive the component.
Component& GameObject::addComponent(std::shared_ptr<Component> c, const std::string* typeName) {
    Component& ref = *c;
    c->owner_ = this;
    c->typeName_ = typeName;
    // The move empties c, hence ref above.
    components_.push_back(std::move(c));
    if (world_) {
        world_->registerComponent(ref);
        world_->refreshComponent(ref);
    }
    return ref;
}

void GameObject::attach(std::shared_ptr<Component> c, const std::type_info&) {
    static const std::string unnamed = "Component";
    const std::string* name = &unnamed;
    if (world_) name = &world_->typeNameOf(*c);
    addComponent(std::move(c), name);
}

} // namespace sb
