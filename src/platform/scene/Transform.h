#pragma once

#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace sb {

class GameObject;

// Position, rotation and scale of a scene object relative to its parent, and the parent/child
// links of the scene graph. Y is up, Z is forward; Euler angles are degrees applied Z, then X,
// then Y.
class Transform {
public:
    explicit Transform(GameObject& owner) : owner_(&owner) {}
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;

    GameObject& gameObject() const { return *owner_; }

    // Local pose.
    const glm::vec3& localPosition() const { return localPosition_; }
    const glm::quat& localRotation() const { return localRotation_; }
    const glm::vec3& localScale() const { return localScale_; }
    void setLocalPosition(const glm::vec3& p) { assign(localPosition_, p); }
    void setLocalRotation(const glm::quat& q) { assign(localRotation_, glm::normalize(q)); }
    void setLocalScale(const glm::vec3& s) { assign(localScale_, s); }
    glm::vec3 localEulerAngles() const { return eulerFromQuat(localRotation_); }
    void setLocalEulerAngles(const glm::vec3& degrees) { assign(localRotation_, quatFromEuler(degrees)); }

    // World pose. The world matrix, rotation and scale are kept until this object or one of its
    // ancestors moves or is re-parented; they are the values a walk up the parents gives.
    glm::vec3 position() const;
    void setPosition(const glm::vec3& world);
    glm::quat rotation() const { return world().rotation; }
    void setRotation(const glm::quat& world);
    glm::vec3 eulerAngles() const { return eulerFromQuat(rotation()); }
    void setEulerAngles(const glm::vec3& degrees) { setRotation(quatFromEuler(degrees)); }
    glm::vec3 lossyScale() const { return world().scale; }

    glm::vec3 forward() const { return rotation() * glm::vec3(0, 0, 1); }
    glm::vec3 up() const { return rotation() * glm::vec3(0, 1, 0); }
    glm::vec3 right() const { return rotation() * glm::vec3(1, 0, 0); }

    const glm::mat4& localToWorldMatrix() const { return world().matrix; }
    const glm::mat4& worldToLocalMatrix() const;
    glm::vec3 transformPoint(const glm::vec3& local) const;
    glm::vec3 inverseTransformPoint(const glm::vec3& world) const;
    glm::vec3 transformDirection(const glm::vec3& local) const { return rotation() * local; }
    glm::vec3 inverseTransformDirection(const glm::vec3& world) const {
        return glm::inverse(rotation()) * world;
    }
    glm::vec3 transformVector(const glm::vec3& local) const;

    // Rotates by Euler degrees about the object's own axes (or the world's).
    void rotate(const glm::vec3& eulerDegrees, bool worldSpace = false);
    void translate(const glm::vec3& delta, bool worldSpace = true);

    // Hierarchy.
    Transform* parent() const { return parent_; }
    Transform& root();
    // Re-parents; with worldPositionStays the world pose is kept, else the local pose is.
    void setParent(Transform* newParent, bool worldPositionStays = true);
    std::size_t childCount() const { return children_.size(); }
    Transform& child(std::size_t i) const;
    // Copy of the child list, safe to walk while hooks change the hierarchy.
    std::vector<Transform*> children() const;
    // Calls f on each child in order without copying the list; f must not change this object's
    // child list (use children() for walks whose calls may re-parent or destroy).
    template <class F>
    void forEachChild(F&& f) const;
    std::size_t siblingIndex() const;
    // Moves this object to position `index` among its siblings (clamped to the last place).
    void setSiblingIndex(std::size_t index);
    bool isChildOf(const Transform& other) const;
    // Appends an object that has no parent and no world as the last child (template building).
    void appendChild(std::shared_ptr<GameObject> child);
    // Descendant by "A/B/C" path of names; null when not found.
    Transform* find(std::string_view path) const;

    static glm::quat quatFromEuler(const glm::vec3& degrees);
    static glm::vec3 eulerFromQuat(const glm::quat& q);

private:
    friend class World;
    friend class GameObject;
    struct WorldPose {
        glm::mat4 matrix{1.f};
        glm::quat rotation{1.f, 0.f, 0.f, 0.f};
        glm::vec3 scale{1.f};
    };
    // Takes this object out of its parent's child list; returns the owning pointer.
    std::shared_ptr<GameObject> detachFromParent();
    // The cached world pose, recomputed from the parent's when stale.
    const WorldPose& world() const;
    // Marks this object's world pose and its descendants' as stale. A stale object's
    // descendants are always stale too, so the walk stops at the first one already marked.
    void moved();
    void setParentLink(Transform* parent) {
        parent_ = parent;
        moved();
    }
    // Writes a local pose value; an identical value (bit for bit) keeps the cache.
    template <class V>
    void assign(V& field, const V& value) {
        if (std::memcmp(&field, &value, sizeof(V)) == 0) return;
        field = value;
        moved();
    }

    GameObject* owner_;
    Transform* parent_ = nullptr;
    // A parent owns its children; roots are owned by the world (or by a template).
    std::vector<std::shared_ptr<GameObject>> children_;
    glm::vec3 localPosition_{0.f};
    glm::quat localRotation_{1.f, 0.f, 0.f, 0.f};
    glm::vec3 localScale_{1.f};
    mutable WorldPose world_;
    mutable glm::mat4 inverse_{1.f};
    mutable bool worldStale_ = true;
    mutable bool inverseStale_ = true;
};

} // namespace sb
