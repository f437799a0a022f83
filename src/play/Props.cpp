/*
 * Finds a tag's row by walking kProps in order; the returned pointer refers to static data.
 */
#include "play/Props.h"

#include "platform/scene/GameObject.h"

namespace sb {

const PropKind* propKind(std::string_view tag) {
    for (const PropKind& k : kProps)
        if (k.tag == tag) return &k;
    return nullptr;
}

const PropKind* propKind(const GameObject& go) {
    return propKind(go.tag());
}

} // namespace sb
