/*
 * Stores and looks up the collider references in the slot lists of the trigger and collision
 * modules, growing a list on demand.
 */
#include "platform/particles/ParticleModules.h"

namespace sb {

void ParticleTriggerModule::setCollider(int slot, Collider* c) {
    if (slot < 0 || slot >= kMaxSlots) return;
    if (static_cast<std::size_t>(slot) >= colliders.size())
        colliders.resize(static_cast<std::size_t>(slot) + 1);
    colliders[static_cast<std::size_t>(slot)] = CompRef<Collider>(c);
}

Collider* ParticleTriggerModule::collider(int slot) const {
    if (slot < 0 || static_cast<std::size_t>(slot) >= colliders.size()) return nullptr;
    return colliders[static_cast<std::size_t>(slot)].get();
}

// There is no upper limit as for triggers, whose slots must fit a 32-bit mask. Slot 3 on an empty
// list gives four entries, the first three empty.
void ParticleCollisionModule::setCollider(int slot, Collider* c) {
    if (slot < 0) return;
    if (static_cast<std::size_t>(slot) >= colliders.size())
        colliders.resize(static_cast<std::size_t>(slot) + 1);
    colliders[static_cast<std::size_t>(slot)] = CompRef<Collider>(c);
}

} // namespace sb
