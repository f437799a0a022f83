/*
 * Turns local poses into world poses and edits the parent/child links. World values are computed
 * on demand: world() asks the parent first, so one query refreshes every stale ancestor, while a
 * change only pushes a stale mark down through moved(). World setters convert their value into the
 * parent's space and store it as a local one. Code that changes a local value or a parent link
 * must go through assign() or setParentLink(), or cached poses stay out of date.
 */
#include "platform/scene/Transform.h"

#include "platform/scene/GameObject.h"
#include "platform/scene/World.h"
#include "platform/util/MathUtil.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>

namespace sb {

const Transform::WorldPose& Transform::world() const {
    if (!worldStale_) return world_;
    // Scale acts first, then rotation, then translation. With scale 2, a 90 degree turn about Y
    // and position (5,0,0), the point (0,0,1) becomes (0,0,2), then (2,0,0), then (7,0,0).
    const glm::mat4 local = glm::translate(glm::mat4(1.f), localPosition_) * glm::mat4_cast(localRotation_) *
                            glm::scale(glm::mat4(1.f), localScale_);
    if (parent_) {
        const WorldPose& p = parent_->world();
        world_.matrix = p.matrix * local;
        world_.rotation = p.rotation * localRotation_;
        // Scales multiply axis by axis without regard to rotation, so under a turned parent with
        // uneven scale this can differ from the stretch held in the matrix.
        world_.scale = p.scale * localScale_;
    } else {
        world_.matrix = local;
        world_.rotation = localRotation_;
        world_.scale = localScale_;
    }
    worldStale_ = false;
    // The inverse is left for worldToLocalMatrix() to compute, so poses nobody inverts cost
    // nothing extra.
    inverseStale_ = true;
    return world_;
}

const glm::mat4& Transform::worldToLocalMatrix() const {
    // world() must run before the flag is tested, because recomputing the pose is what marks the
    // inverse stale.
    const glm::mat4& m = world().matrix;
    if (inverseStale_) {
        inverse_ = glm::inverse(m);
        inverseStale_ = false;
    }
    return inverse_;
}

void Transform::moved() {
    if (worldStale_) return;
    worldStale_ = true;
    for (const auto& c : children_)
        c->transform_.moved();
}

glm::vec3 Transform::position() const {
    // Needs only the parent's matrix, so this object's own cache may stay stale.
    return parent_ ? parent_->transformPoint(localPosition_) : localPosition_;
}

void Transform::setPosition(const glm::vec3& world) {
    assign(localPosition_, parent_ ? parent_->inverseTransformPoint(world) : world);
}

void Transform::setRotation(const glm::quat& world) {
    // Removes the parent's turn: under a parent turned 90 degrees about Y, a world turn of 120
    // about Y is stored as 30. Normalising stops rounding errors from building up.
    assign(localRotation_, glm::normalize(parent_ ? glm::inverse(parent_->rotation()) * world : world));
}

glm::vec3 Transform::transformPoint(const glm::vec3& local) const {
    return glm::vec3(localToWorldMatrix() * glm::vec4(local, 1.f));
}

glm::vec3 Transform::inverseTransformPoint(const glm::vec3& world) const {
    return glm::vec3(worldToLocalMatrix() * glm::vec4(world, 1.f));
}

glm::vec3 Transform::transformVector(const glm::vec3& local) const {
    // A w of 0 leaves out the translation; scale still applies, unlike in transformDirection().
    return glm::vec3(localToWorldMatrix() * glm::vec4(local, 0.f));
}

void Transform::rotate(const glm::vec3& eulerDegrees, bool worldSpace) {
    const glm::quat q = quatFromEuler(eulerDegrees);
    if (worldSpace) {
        // Multiplying on the left turns about the world's axes, on the right about the object's
        // own.
        setRotation(q * rotation());
    } else {
        assign(localRotation_, glm::normalize(localRotation_ * q));
    }
}

void Transform::translate(const glm::vec3& delta, bool worldSpace) {
    if (worldSpace) {
        setPosition(position() + delta);
    } else {
        // The delta is rotated but not scaled, so a length of 1 moves the object one world unit
        // whatever its scale.
        setPosition(position() + transformDirection(delta));
    }
}

Transform& Transform::root() {
    Transform* t = this;
    while (t->parent_)
        t = t->parent_;
    return *t;
}

std::shared_ptr<GameObject> Transform::detachFromParent() {
    if (!parent_) return nullptr;
    auto& siblings = parent_->children_;
    std::shared_ptr<GameObject> owned;
    for (auto it = siblings.begin(); it != siblings.end(); ++it) {
        if (it->get() == owner_) {
            // The pointer is moved out before the erase so the object survives it. The caller then
            // holds what may be the last owner.
            owned = std::move(*it);
            siblings.erase(it);
            break;
        }
    }
    setParentLink(nullptr);
    return owned;
}

void Transform::appendChild(std::shared_ptr<GameObject> child) {
    // Linked first, because the move below empties child.
    child->transform_.setParentLink(this);
    children_.push_back(std::move(child));
}

Transform& Transform::child(std::size_t i) const {
    return children_[i]->transform();
}

std::vector<Transform*> Transform::children() const {
    std::vector<Transform*> out;
    out.reserve(children_.size());
    for (const auto& c : children_)
        out.push_back(&c->transform());
    return out;
}

void Transform::setParent(Transform* newParent, bool worldPositionStays) {
    if (newParent == parent_) return;
    if (newParent == this || (newParent && newParent->isChildOf(*this))) return; // no cycles
    GameObject& go = *owner_;
    World* world = go.world();
    if (newParent && newParent->gameObject().world() != world) return; // no links across worlds
    // The world pose has to be read before the links change, since afterwards it would be computed
    // from the new parent.
    const glm::vec3 worldPos = position();
    const glm::quat worldRot = rotation();
    const glm::vec3 worldScale = lossyScale();
    const bool wasRoot = parent_ == nullptr;
    // Holds the object alive between leaving the old owner and reaching the new one.
    std::shared_ptr<GameObject> owned =
        wasRoot ? (world ? world->takeRoot(go) : go.shared_from_this()) : detachFromParent();
    if (newParent) newParent->children_.push_back(owned);
    setParentLink(newParent);
    if (worldPositionStays) {
        setPosition(worldPos);
        setRotation(worldRot);
        const glm::vec3 ps = newParent ? newParent->lossyScale() : glm::vec3(1.f);
        // Divides out the new parent's scale: world scale 6 under a parent of 2 is stored as 3. An
        // axis where the parent's scale is 0 keeps the world value, avoiding a division by zero.
        assign(localScale_, glm::vec3(ps.x != 0.f ? worldScale.x / ps.x : worldScale.x,
                                      ps.y != 0.f ? worldScale.y / ps.y : worldScale.y,
                                      ps.z != 0.f ? worldScale.z / ps.z : worldScale.z));
    }
    // The world is told last, when links and pose are final.
    if (world) world->onReparented(go, std::move(owned), wasRoot);
}

std::size_t Transform::siblingIndex() const {
    if (!parent_) return 0;
    const auto& s = parent_->children_;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i].get() == owner_) return i;
    }
    return 0;
}

void Transform::setSiblingIndex(std::size_t index) {
    if (!parent_) return;
    auto& s = parent_->children_;
    const std::size_t from = siblingIndex();
    std::shared_ptr<GameObject> self = std::move(s[from]);
    s.erase(s.begin() + static_cast<std::ptrdiff_t>(from));
    // The index counts places after removal: in A, B, C, moving A to 1 gives B, A, C, and moving
    // it to 9 is clamped to 2, giving B, C, A.
    if (index > s.size()) index = s.size();
    s.insert(s.begin() + static_cast<std::ptrdiff_t>(index), std::move(self));
}

bool Transform::isChildOf(const Transform& other) const {
    for (const Transform* t = this; t; t = t->parent_) {
        // An object counts as a child of itself.
        if (t == &other) return true;
    }
    return false;
}

Transform* Transform::find(std::string_view path) const {
    const Transform* cur = this;
    while (!path.empty()) {
        const auto slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        // Empty parts and "." are skipped, so "A//B" equals "A/B", and an empty path returns this
        // object.
        if (part.empty() || part == ".") continue;
        const Transform* next = nullptr;
        for (const auto& c : cur->children_) {
            if (c->name() == part) {
                // The first child with the name is taken and there is no backtracking: a later
                // sibling of the same name is never searched.
                next = &c->transform();
                break;
            }
        }
        if (!next) return nullptr;
        cur = next;
    }
    return const_cast<Transform*>(cur);
}

glm::quat Transform::quatFromEuler(const glm::vec3& degrees) {
    const glm::vec3 r = glm::radians(degrees);
    const glm::quat qx = glm::angleAxis(r.x, glm::vec3(1, 0, 0));
    const glm::quat qy = glm::angleAxis(r.y, glm::vec3(0, 1, 0));
    const glm::quat qz = glm::angleAxis(r.z, glm::vec3(0, 0, 1));
    return glm::normalize(qy * qx * qz);
}

glm::vec3 Transform::eulerFromQuat(const glm::quat& q) {
    // Rotation matrix of Ry * Rx * Rz; glm stores columns, so m[c][r].
    const glm::mat3 m = glm::mat3_cast(glm::normalize(q));
    const float m12 = m[2][1];
    // Rounding can push the value just past 1, where asin would return NaN.
    const float sx = math::clamp(-m12, -1.f, 1.f);
    float x = std::asin(sx);
    float y = 0.f;
    float z = 0.f;
    if (std::fabs(sx) < 0.9999f) {
        y = std::atan2(m[2][0], m[2][2]);
        z = std::atan2(m[0][1], m[1][1]);
    } else {
        // With x beyond about 89.2 degrees either way, y and z turn about nearly the same axis and
        // cannot be told apart. z stays 0 and y takes the whole turn: for (90, 30, 10) the atan2
        // gives 20 degrees.
        y = std::atan2(-m[0][2], m[0][0]);
    }
    return {math::wrapAngle(glm::degrees(x)), math::wrapAngle(glm::degrees(y)),
            math::wrapAngle(glm::degrees(z))};
}

} // namespace sb
