/*
 * Does the box maths for physics, with each box held as a centre and three half-edge vectors that
 * may be skewed. fromLocal builds that form, and the overlap, ray and nearest-point tests read it
 * without keeping any state. Ray casts, and nearest points on skewed boxes, go through the inverse
 * of the half-edges, so flat boxes are sorted out before that inverse is taken.
 */
#include "platform/physics/Geometry.h"

#include <glm/glm.hpp>
#include <glm/mat3x3.hpp>

#include <algorithm>
#include <cmath>

namespace sb {

bool Bounds::contains(const glm::vec3& p) const {
    const glm::vec3 d = glm::abs(p - center);
    return d.x <= extents.x && d.y <= extents.y && d.z <= extents.z;
}

// Touching counts, as it does in overlaps(), so boxes resting face to face are not rejected before
// the exact test runs.
bool Bounds::intersects(const Bounds& o) const {
    const glm::vec3 d = glm::abs(o.center - center);
    const glm::vec3 e = extents + o.extents;
    return d.x <= e.x && d.y <= e.y && d.z <= e.z;
}

glm::vec3 Bounds::closestPoint(const glm::vec3& p) const {
    return glm::clamp(p, min(), max());
}

OrientedBox OrientedBox::fromLocal(const glm::mat4& m, const glm::vec3& centre, const glm::vec3& size) {
    OrientedBox b;
    b.center = glm::vec3(m * glm::vec4(centre, 1.f));
    const glm::vec3 half = size * 0.5f;
    // Column i of the matrix is the image of local axis i: a size of 2 under a scale of 3 gives a
    // half-edge of length 3.
    for (int i = 0; i < 3; ++i)
        b.axis[i] = glm::vec3(m[i]) * half[i];
    return b;
}

Bounds OrientedBox::bounds() const {
    Bounds out;
    out.center = center;
    // The farthest corner along a world axis adds up the half-edges' absolute components: (1,1,0),
    // (-1,1,0) and (0,0,1) give extents (2,2,1).
    out.extents = glm::abs(axis[0]) + glm::abs(axis[1]) + glm::abs(axis[2]);
    return out;
}

namespace {
float det(const OrientedBox& b) {
    return glm::dot(b.axis[0], glm::cross(b.axis[1], b.axis[2]));
}
// Flat boxes are judged against their own size, so tiny but proper boxes still count.
bool flat(const OrientedBox& b) {
    // The product of the lengths equals |det| when the edges are perpendicular, so the ratio
    // measures shape and not size. The negated comparison makes a NaN scale count as flat.
    const float scale = glm::length(b.axis[0]) * glm::length(b.axis[1]) * glm::length(b.axis[2]);
    return !(scale > 0.f) || std::fabs(det(b)) <= scale * 1e-6f || !std::isfinite(scale);
}
} // namespace

bool OrientedBox::invertible() const {
    return !flat(*this);
}

// Call only when invertible() holds; a flat box gives a singular matrix.
glm::mat3 OrientedBox::inverseAxes() const {
    return glm::inverse(glm::mat3(axis[0], axis[1], axis[2]));
}

bool overlaps(const OrientedBox& a, const OrientedBox& b) {
    const glm::vec3 d = b.center - a.center;
    // The axis l needs no normalising, because its length scales both sides of the comparison
    // equally. The strict > is what makes touching boxes overlap.
    auto separated = [&](const glm::vec3& l) {
        const float ra = std::fabs(glm::dot(a.axis[0], l)) + std::fabs(glm::dot(a.axis[1], l)) +
                         std::fabs(glm::dot(a.axis[2], l));
        const float rb = std::fabs(glm::dot(b.axis[0], l)) + std::fabs(glm::dot(b.axis[1], l)) +
                         std::fabs(glm::dot(b.axis[2], l));
        return std::fabs(glm::dot(d, l)) > ra + rb;
    };
    // Face normals. For a sheared box they are not its edge vectors, hence the cross products.
    for (const OrientedBox* box : {&a, &b}) {
        for (int i = 0; i < 3; ++i) {
            const glm::vec3 n = glm::cross(box->axis[(i + 1) % 3], box->axis[(i + 2) % 3]);
            if (separated(n)) return false;
        }
    }
    // Edge pairs; parallel edges give a null axis, which separates nothing and is skipped.
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            const glm::vec3 l = glm::cross(a.axis[i], b.axis[j]);
            const float len2 = glm::dot(l, l);
            // len2 / scale is the squared sine of the angle between the edges, so pairs with a
            // sine up to 1e-5 are skipped at any box size.
            const float scale = glm::dot(a.axis[i], a.axis[i]) * glm::dot(b.axis[j], b.axis[j]);
            if (len2 <= scale * 1e-10f) continue;
            if (separated(l)) return false;
        }
    }
    return true;
}

bool raycastBox(const OrientedBox& box, const glm::vec3& origin, const glm::vec3& unitDir, float maxDistance,
                RaycastHit& hit) {
    if (flat(box)) return false;
    const glm::mat3 inv = box.inverseAxes();
    const glm::vec3 o = inv * (origin - box.center);
    // Leaving v unnormalised keeps the slab distances in world units. With a half-edge of 2 along
    // x and a ray from x = -6 towards +x, o is -3 and v is 0.5, so t0 = 4 and t1 = 8.
    const glm::vec3 v = inv * unitDir; // box units per world unit along the ray
    float tEnter = -kInfinity, tExit = kInfinity;
    int face = -1;
    float faceSign = 0.f;
    for (int i = 0; i < 3; ++i) {
        // A ray parallel to this pair of faces never crosses them, so it misses unless it already
        // runs between them.
        if (v[i] == 0.f) {
            if (o[i] < -1.f || o[i] > 1.f) return false;
            continue;
        }
        float t0 = (-1.f - o[i]) / v[i];
        float t1 = (1.f - o[i]) / v[i];
        float sign = -1.f; // entering through the -1 face
        if (t0 > t1) {
            std::swap(t0, t1);
            sign = 1.f;
        }
        // The ray is inside only after entering all the slabs, so the latest entry gives the face
        // that was hit.
        if (t0 > tEnter) {
            tEnter = t0;
            face = i;
            faceSign = sign;
        }
        tExit = std::min(tExit, t1);
        if (tEnter > tExit) return false;
    }
    // A ray that starts inside (or on) the box does not report it: it never enters it.
    if (face < 0 || tEnter <= 0.f || tEnter > maxDistance) return false;
    // hit is written only on success, and its collider is left for the caller to fill in.
    hit.distance = tEnter;
    hit.point = origin + unitDir * tEnter;
    // The gradient of a box coordinate is normal to the faces where that coordinate is constant.
    hit.normal = glm::normalize(glm::vec3(inv[0][face], inv[1][face], inv[2][face]) * faceSign);
    return true;
}

namespace {
glm::vec3 closestOnSegment(const glm::vec3& a, const glm::vec3& b, const glm::vec3& p) {
    const glm::vec3 ab = b - a;
    const float len2 = glm::dot(ab, ab);
    const float t = len2 > 0.f ? std::clamp(glm::dot(p - a, ab) / len2, 0.f, 1.f) : 0.f;
    return a + ab * t;
}
} // namespace

glm::vec3 closestPointOnBox(const OrientedBox& box, const glm::vec3& p) {
    const glm::vec3 d = p - box.center;
    // Comparing with the product of the lengths puts the tolerance on the cosine of the angle,
    // whatever the box size.
    const bool orthogonal = std::fabs(glm::dot(box.axis[0], box.axis[1])) <=
                                1e-6f * glm::length(box.axis[0]) * glm::length(box.axis[1]) &&
                            std::fabs(glm::dot(box.axis[1], box.axis[2])) <=
                                1e-6f * glm::length(box.axis[1]) * glm::length(box.axis[2]) &&
                            std::fabs(glm::dot(box.axis[0], box.axis[2])) <=
                                1e-6f * glm::length(box.axis[0]) * glm::length(box.axis[2]);
    if (orthogonal || flat(box)) {
        // Clamping in the box's own orthogonal frame is exact.
        glm::vec3 out = box.center;
        bool inside = true;
        for (int i = 0; i < 3; ++i) {
            const float len2 = glm::dot(box.axis[i], box.axis[i]);
            if (len2 <= 0.f) continue;
            // Box coordinate along this edge: a half-edge of (2,0,0) and d = (3,0,0) give 6 / 4 =
            // 1.5, which clamps to 1.
            const float raw = glm::dot(d, box.axis[i]) / len2;
            inside = inside && raw >= -1.f && raw <= 1.f;
            out += box.axis[i] * std::clamp(raw, -1.f, 1.f);
        }
        return inside ? p : out;
    }
    // Sheared box: inside, or the nearest of the face interiors and the edges.
    const glm::vec3 u = box.inverseAxes() * d;
    if (std::fabs(u.x) <= 1.f && std::fabs(u.y) <= 1.f && std::fabs(u.z) <= 1.f) return p;
    glm::vec3 best = box.center;
    float bestD2 = kInfinity;
    auto consider = [&](const glm::vec3& q) {
        const glm::vec3 e = q - p;
        const float d2 = glm::dot(e, e);
        if (d2 < bestD2) {
            bestD2 = d2;
            best = q;
        }
    };
    for (int i = 0; i < 3; ++i) {
        const glm::vec3& a1 = box.axis[(i + 1) % 3];
        const glm::vec3& a2 = box.axis[(i + 2) % 3];
        const glm::vec3 n = glm::cross(a1, a2);
        for (float s : {-1.f, 1.f}) {
            const glm::vec3 fc = box.center + box.axis[i] * s;
            // Projection onto the face plane, inside the parallelogram?
            const glm::vec3 q = p - n * (glm::dot(p - fc, n) / glm::dot(n, n));
            const glm::mat2x3 basis(a1, a2);
            // a1 and a2 may be skewed, so plain dot products are not coordinates and a 2x2 system
            // is solved. For a1 = (1,0,0), a2 = (1,1,0) and q - fc = (1,1,0), rhs is (1,2) and c
            // comes out as (0,1).
            const glm::mat2 g(glm::dot(a1, a1), glm::dot(a1, a2), glm::dot(a1, a2), glm::dot(a2, a2));
            const glm::vec2 rhs(glm::dot(q - fc, a1), glm::dot(q - fc, a2));
            const glm::vec2 c = glm::inverse(g) * rhs;
            if (std::fabs(c.x) <= 1.f && std::fabs(c.y) <= 1.f) consider(fc + basis * c);
            // The four edges of this face.
            for (float t : {-1.f, 1.f}) {
                // t fixes one edge direction while the segment runs along the other. Neighbouring
                // faces share edges, so each edge is tried twice, which does not change the
                // minimum.
                consider(closestOnSegment(fc + a1 * t - a2, fc + a1 * t + a2, p));
                consider(closestOnSegment(fc + a2 * t - a1, fc + a2 * t + a1, p));
            }
        }
    }
    return best;
}

} // namespace sb
