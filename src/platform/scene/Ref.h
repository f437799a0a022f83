#pragma once

#include "platform/scene/GameObject.h"

#include <memory>

namespace sb {

// Non-owning reference to a scene object that reads as empty once the object has left the
// world (after the end of the frame in which it was destroyed).
class ObjRef {
public:
    ObjRef() = default;
    ObjRef(GameObject* go) : ptr_(go ? go->weak_from_this() : std::weak_ptr<GameObject>{}) {} // NOLINT
    ObjRef(GameObject& go) : ptr_(go.weak_from_this()) {}                                     // NOLINT

    GameObject* get() const { return ptr_.lock().get(); }
    GameObject* operator->() const { return get(); }
    GameObject& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(const ObjRef& o) const { return get() == o.get(); }
    Transform* transform() const {
        GameObject* g = get();
        return g ? &g->transform() : nullptr;
    }

private:
    std::weak_ptr<GameObject> ptr_;
};

// Non-owning reference to a component of type T; empty once its object has left the world or
// the component was removed.
template <class T>
class CompRef {
public:
    CompRef() = default;
    CompRef(T* c) { set(c); }  // NOLINT
    CompRef(T& c) { set(&c); } // NOLINT

    T* get() const {
        if (!ptr_) return nullptr;
        auto alive = obj_.lock();
        if (!alive || removed(*alive)) return nullptr;
        return ptr_;
    }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(const CompRef& o) const { return get() == o.get(); }

private:
    void set(T* c) {
        ptr_ = c;
        obj_ = c ? static_cast<Component*>(c)->gameObject().weak_from_this() : std::weak_ptr<GameObject>{};
    }
    bool removed(const GameObject& go) const {
        for (std::size_t i = 0; i < go.componentCount(); ++i) {
            if (&go.component(i) == static_cast<const Component*>(ptr_)) return false;
        }
        return true;
    }
    T* ptr_ = nullptr;
    std::weak_ptr<GameObject> obj_;
};

} // namespace sb
