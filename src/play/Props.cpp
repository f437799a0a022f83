/*
 * Finds the table row for a tag and collects a stage's tagged objects by walking its tree once per
 * gathering row, so results follow table order, then depth-first order.
 */
#include "play/Props.h"

#include "platform/scene/GameObject.h"
#include "platform/scene/Ref.h"

namespace sb {

const PropKind* propKind(std::string_view tag, std::span<const PropKind> table) {
    // Rows without a tag hold an empty one, so an untagged object would otherwise match the first
    // of them.
    if (tag.empty()) return nullptr;
    for (const PropKind& k : table)
        if (k.tag == tag) return &k;
    return nullptr;
}

const PropKind* propKind(const GameObject& go, std::span<const PropKind> table) {
    return propKind(go.tag(), table);
}

void gatherProps(GameObject& stage, std::span<const PropKind> table, std::vector<ObjRef>& out) {
    for (const PropKind& kind : table) {
        if (kind.gather == PropKind::Gather::None || kind.tag.empty()) continue;
        const bool inactiveToo = kind.gather == PropKind::Gather::AllWithInactive;
        bool found = false;
        auto walk = [&](GameObject& go, auto& self) -> void {
            if (!inactiveToo && !go.activeSelf()) return;
            if (found && kind.gather == PropKind::Gather::First) return;
            if (go.compareTag(kind.tag)) {
                out.emplace_back(go);
                found = true;
            }
            for (std::size_t i = 0; i < go.transform().childCount(); ++i)
                self(go.transform().child(i).gameObject(), self);
        };
        // The walk checks only each object's own flag, so inactive parents above the stage are
        // ruled out here.
        if (inactiveToo || stage.activeInHierarchy()) walk(stage, walk);
    }
}

} // namespace sb
