// The particle-system table and the system operations, with the attachment
// of systems to layers of the current room.
#include "runner/particle/particle_system.h"

#include <algorithm>
#include <cmath>

#include "runner/core/room.h"
#include "runner/core/value_convert.h"
#include "runner/particle/particle_asset.h"
#include "runner/particle/particle_counts.h"
#include "runner/particle/particle_effects.h"
#include "runner/particle/particle_internal.h"
#include "runner/particle/particle_type.h"
#include "runner/room/layer.h"
#include "runner/room/room_elements.h"

namespace {

// Two stores share one id space: ids handed out here index direct, and ids given by the caller
// live in sorted. Each operation below first turns an id into a record through
// ParticleSystem_Find, then changes the record and, where drawing order matters, its element in
// the current room. lastHit caches the last sorted record found, pendingDepth queues ids whose
// depth changed, and emitterCount covers the emitters of both stores.
struct SystemTable {
    // Ids below kParticleSystemDirectIds index this; null slots are free.
    std::vector<std::unique_ptr<ParticleSystem>> direct;
    // Caller-given ids in ascending order; its capacity is tracked as the
    // store's own rule (2, doubling when full, halving at a quarter).
    std::vector<std::unique_ptr<ParticleSystem>> sorted;
    int32_t sortedCapacity = 2;
    ParticleSystem* lastHit = nullptr;
    std::vector<int32_t> pendingDepth;
    int32_t emitterCount = 0;
};
SystemTable g;

// First entry of the sorted list whose id is not below id.
size_t SortedLowerBound(int32_t id) {
    auto at = std::lower_bound(g.sorted.begin(), g.sorted.end(), id,
                               [](const std::unique_ptr<ParticleSystem>& s, int32_t v) { return s->id < v; });
    return size_t(at - g.sorted.begin());
}

// The system at a combined index (direct slots, then the sorted list).
ParticleSystem* AtCombined(size_t index) {
    // With direct holding {A, null, B} and sorted holding {C}, index 1 gives null for the free
    // slot, 3 gives C and 4 is past the end and also gives null.
    if (index < g.direct.size()) return g.direct[index].get();
    index -= g.direct.size();
    return index < g.sorted.size() ? g.sorted[index].get() : nullptr;
}

// A fresh pool element carrying the system.
LayerParticleElement* NewElement(int32_t systemId) {
    auto* element = static_cast<LayerParticleElement*>(ElementPool_Alloc(LAYER_ELEMENT_PARTICLE_SYSTEM));
    if (element != nullptr) element->systemId = systemId;
    return element;
}

// Removes the system's element from the current room (a dynamic layer left
// empty goes with it).
void DetachElement(ParticleSystem& system) {
    // elementId keeps its old value here, so a caller must overwrite it or free the record
    // straight afterwards, as those below do.
    if (Room_Current != nullptr && system.elementId != -1) Room_Current->RemoveElementById(system.elementId, true, false, false);
}

// Puts the system on a new element at the depth in the current room (the
// first dynamic layer there, made when missing); elementId -1 without a room.
void AttachAtDepth(ParticleSystem& system, int32_t depth) {
    // Cleared first, so that each early return leaves the system marked as unattached.
    system.elementId = -1;
    if (Room_Current == nullptr) return;
    LayerParticleElement* element = NewElement(system.id);
    if (element == nullptr) return;
    system.elementId = Room_Current->AddElementAtDepth(depth, element, false, true);
    // The room did not take the element, so it still belongs to this function and goes back to the
    // pool.
    if (system.elementId == -1) ElementPool_Free(element);
}

// Takes the record out of its store and frees it.
void Unstore(ParticleSystem* system) {
    const int32_t id = system->id;
    if (id >= 0 && id < kParticleSystemDirectIds && size_t(id) < g.direct.size() && g.direct[size_t(id)].get() == system) {
        g.direct[size_t(id)].reset();
        return;
    }
    // The match is by address, so exactly the record passed in is erased.
    auto it = std::find_if(g.sorted.begin(), g.sorted.end(), [system](const auto& s) { return s.get() == system; });
    if (it == g.sorted.end()) return;
    // The erase below frees the record, and a cached pointer to it would dangle. Direct records
    // need no such step, since ParticleSystem_Find caches only sorted ones.
    if (g.lastHit == system) g.lastHit = nullptr;
    g.sorted.erase(it);
    const auto count = int32_t(g.sorted.size());
    // With capacity 8, dropping to 2 entries gives 4, and dropping to 1 gives 2. The test for zero
    // keeps 2 as the floor: otherwise an emptied list would halve on towards 0, and doubling 0
    // could never grow it again.
    if (count != 0 && count <= g.sortedCapacity / 4) g.sortedCapacity /= 2;
}

// The order matters: ParticleSystem_Reset finds the record by id, so it must still be stored, and
// detaching reads its elementId. Unstore frees the record, so it comes last and the pointer is
// dead on return.
void DestroyRecord(ParticleSystem* system) {
    // A new system may take the id: it must not inherit a depth change.
    g.pendingDepth.erase(std::remove(g.pendingDepth.begin(), g.pendingDepth.end(), system->id), g.pendingDepth.end());
    ParticleSystem_Reset(system->id, false);
    DetachElement(*system);
    Unstore(system);
}

}  // namespace

ParticleSystem* ParticleSystem_Find(int32_t id) {
    if (id < 0) return nullptr;
    // A free slot holds null, so an id that was destroyed and an id past the end of the table both
    // answer null.
    if (id < kParticleSystemDirectIds) return size_t(id) < g.direct.size() ? g.direct[size_t(id)].get() : nullptr;
    // The cached pointer survives inserts and erases of other entries, because the vector moves
    // its unique_ptrs and not the records they own.
    if (g.lastHit != nullptr && g.lastHit->id == id) return g.lastHit;
    const size_t at = SortedLowerBound(id);
    // The lower bound may land on a larger id: with 0x800000 and 0x800005 stored, a search for
    // 0x800003 lands on the second entry, and the id test rejects it.
    if (at == g.sorted.size() || g.sorted[at]->id != id) return nullptr;
    g.lastHit = g.sorted[at].get();
    return g.lastHit;
}

bool ParticleSystem_Exists(int32_t id) { return ParticleSystem_Find(id) != nullptr; }

// A null info turns the call into a plain existence test; for an unknown id, info is left
// untouched.
bool ParticleSystem_FindInfo(int32_t id, ParticleSystemInfo* info) {
    const ParticleSystem* s = ParticleSystem_Find(id);
    if (s == nullptr) return false;
    if (info != nullptr) {
        info->asset = s->assetIndex;
        info->automaticDraw = s->automaticDraw;
        info->originX = s->xorigin;
        info->originY = s->yorigin;
        info->x = s->x;
        info->y = s->y;
        info->angle = s->angle;
        info->matrix = s->matrix;
    }
    return true;
}

// The record is stored first, then given its id, then reset, because ParticleSystem_Reset reaches
// it only by looking the id up. What must outlast the reset, such as the depth taken from the
// layer, is set after it.
int32_t ParticleSystem_Create(int32_t layerId, bool persistent, LayerParticleElement* element, int32_t id) {
    auto record = std::make_unique<ParticleSystem>();
    ParticleSystem* system = record.get();
    if (id == -1) {
        // The lowest free slot wins, so ids are reused: with slots {A, null, C} the new system
        // gets id 1. The serial is what tells it from the earlier holder of that id.
        size_t slot = 0;
        while (slot < g.direct.size() && g.direct[slot] != nullptr) ++slot;
        if (slot == g.direct.size()) g.direct.emplace_back();
        id = int32_t(slot);
        g.direct[slot] = std::move(record);
    } else {
        // The tracked capacity starts at 2, so the third entry raises it to 4 and the fifth to 8.
        if (int32_t(g.sorted.size()) == g.sortedCapacity) g.sortedCapacity *= 2;
        g.sorted.insert(g.sorted.begin() + std::ptrdiff_t(SortedLowerBound(id)), std::move(record));
    }
    static uint64_t made = 0;
    system->id = id;
    system->serial = ++made;
    system->elementId = -1;
    // No relayering here: the system has no element yet, and with true the reset would attach one
    // of its own besides the caller's.
    ParticleSystem_Reset(id, false);
    if (element != nullptr) {
        // System and element point at each other by id, and both sides must be set for later
        // lookups to work.
        system->elementId = element->id;
        element->systemId = id;
        if (layerId != -1 && element->layer != nullptr) system->depth = float(element->layer->depth);
    }
    system->roomBound = !persistent;
    return id;
}

int32_t ParticleSystem_CreateOnLayer(int32_t layerId, bool persistent, int32_t id) {
    // Without a room a system of no layer still exists (it has no element
    // yet); one asked for on a layer cannot be placed there.
    if (Room_Current == nullptr) return layerId == -1 ? ParticleSystem_Create(-1, persistent, nullptr, id) : -1;
    LayerParticleElement* element = NewElement(-1);
    if (element == nullptr) return -1;
    // A given layer is looked up in the target room, which may differ from the current one. In
    // that case the lookup only confirms that the layer exists, and the element still goes to
    // depth 0 of the current room.
    CRoom* target = layerId == -1 ? Room_Current : Room_GetTargetRoom();
    RoomLayer* layer = target != nullptr && layerId != -1 ? target->FindLayerById(layerId) : nullptr;
    if (layerId != -1 && layer == nullptr) {
        ElementPool_Free(element);
        return -1;
    }
    const int32_t added = layer != nullptr && target == Room_Current ? Room_Current->AddElement(layer, element, false)
                                                                      : Room_Current->AddElementAtDepth(0, element, false, true);
    if (added == -1) {
        // A layer pointer on the element means that the room has already linked it, so the room
        // must take it out; an unlinked element is returned to the pool directly.
        if (element->layer != nullptr) {
            Room_Current->RemoveElementByPointer(element, true, false, false);
        } else {
            ElementPool_Free(element);
        }
        return -1;
    }
    return ParticleSystem_Create(layerId, persistent, element, id);
}

// The serial, the id, roomBound and, unless relayering happens, elementId survive a reset.
// Emitters go first, through the function that also corrects the global emitter count.
void ParticleSystem_Reset(int32_t id, bool relayer) {
    ParticleSystem* s = ParticleSystem_Find(id);
    if (s == nullptr) return;
    ParticleSystem_DestroyEmitters(id);
    s->assetIndex = -1;
    s->oldToNew = true;
    s->depth = 0;
    s->xorigin = s->yorigin = 0;
    s->x = s->y = 0;
    s->automaticUpdate = true;
    s->automaticDraw = true;
    s->colour = 0xFFFFFF;
    s->alpha = 1;
    s->angle = 0;
    s->globalSpace = false;
    s->matrix = Matrix_Identity();
    if (!relayer || Room_Current == nullptr) return;
    RoomLayer* layer = nullptr;
    const LayerElement* element = s->elementId == -1 ? nullptr : Room_Current->FindElementById(s->elementId, &layer);
    // Already on a depth-0 layer, so the element stays where it is instead of being replaced.
    if (element != nullptr && layer != nullptr && layer->depth == 0) return;
    DetachElement(*s);
    AttachAtDepth(*s, 0);
}

void ParticleSystem_Destroy(int32_t id) {
    if (ParticleSystem* s = ParticleSystem_Find(id)) DestroyRecord(s);
}

void ParticleSystem_DestroyAll() {
    // Destroying a sorted-list entry closes the list up, so the index does
    // not advance past it.
    for (size_t i = 0; i < g.direct.size() + g.sorted.size();) {
        ParticleSystem* s = AtCombined(i);
        // Worked out before the destruction. With 2 direct slots and 3 sorted entries, i passes 0
        // and 1, then stays at 2 while the total falls from 5 to 2 and ends the loop.
        const bool closesUp = i >= g.direct.size();
        if (s != nullptr) DestroyRecord(s);
        if (!closesUp || s == nullptr) ++i;
    }
    g.sorted.clear();
    g.sortedCapacity = 2;
    g.direct.clear();
    g.direct.shrink_to_fit();
    g.lastHit = nullptr;
    g.pendingDepth.clear();
}

void Particles_Init() {
    ParticleType_DestroyAll();
    ParticleSystem_DestroyAll();
    ParticleAssets_FreeAll();
    Particles_ForgetShapeImages();
    Effects_Forget();
}

void ParticleSystem_DestroyEmitters(int32_t id) {
    ParticleSystem* s = ParticleSystem_Find(id);
    if (s == nullptr) return;
    for (const auto& emitter : s->emitters) {
        // Slots whose emitter no longer exists are not part of the global count, so only existing
        // ones are subtracted.
        if (emitter->exists) --g.emitterCount;
    }
    s->emitters.clear();
    s->emitterSlots = s->emitterCount = 0;
}

void ParticleSystem_ClearParticles(int32_t id) {
    ParticleSystem* s = ParticleSystem_Find(id);
    if (s == nullptr) return;
    for (const auto& emitter : s->emitters) {
        // Spare records go along with the live ones, so the capacity drops to zero too; the
        // emitters and their settings stay.
        emitter->particles.clear();
        emitter->particleCapacity = emitter->particleCount = 0;
    }
}

int32_t ParticleSystem_CountParticles(int32_t id) {
    const ParticleSystem* s = ParticleSystem_Find(id);
    int32_t count = 0;
    if (s != nullptr) {
        // particles.size() would be too high here, as it includes records kept for reuse.
        for (const auto& emitter : s->emitters) count += emitter->particleCount;
    }
    return count;
}

// Like the setters after it, this ignores an unknown id. The origin is a separate pair of fields
// and is not changed.
void ParticleSystem_SetPosition(int32_t id, float x, float y) {
    if (ParticleSystem* s = ParticleSystem_Find(id)) {
        s->x = x;
        s->y = y;
    }
}

void ParticleSystem_SetAngle(int32_t id, float angle) {
    if (ParticleSystem* s = ParticleSystem_Find(id)) s->angle = angle;
}

void ParticleSystem_SetColour(int32_t id, int32_t colour, float alpha) {
    if (ParticleSystem* s = ParticleSystem_Find(id)) {
        s->colour = colour;
        s->alpha = alpha;
    }
}

void ParticleSystem_SetDrawOrder(int32_t id, bool oldToNew) {
    if (ParticleSystem* s = ParticleSystem_Find(id)) s->oldToNew = oldToNew;
}

void ParticleSystem_SetAutomaticUpdate(int32_t id, bool on) {
    if (ParticleSystem* s = ParticleSystem_Find(id)) s->automaticUpdate = on;
}

void ParticleSystem_SetAutomaticDraw(int32_t id, bool on) {
    if (ParticleSystem* s = ParticleSystem_Find(id)) s->automaticDraw = on;
}

void ParticleSystem_SetGlobalSpace(int32_t id, bool on) {
    if (ParticleSystem* s = ParticleSystem_Find(id)) s->globalSpace = on;
}

void ParticleSystem_SetMatrix(int32_t id, const float m[16]) {
    // m must point at 16 floats, since the array size in the parameter is not checked; they are
    // copied row by row.
    if (ParticleSystem* s = ParticleSystem_Find(id)) std::copy(m, m + 16, &s->matrix.m[0][0]);
}

void ParticleSystem_SetDepth(int32_t id, float depth) {
    ParticleSystem* s = ParticleSystem_Find(id);
    if (s == nullptr) return;
    s->depth = depth;
    // An id is queued once, at the place of its first change. Setting depth 5 and then 9 before
    // the pending step leaves one entry, and the system moves once, to 9.
    if (std::find(g.pendingDepth.begin(), g.pendingDepth.end(), id) == g.pendingDepth.end()) g.pendingDepth.push_back(id);
}

void ParticleSystem_ApplyDepth(int32_t id) {
    ParticleSystem* s = ParticleSystem_Find(id);
    if (s == nullptr || Room_Current == nullptr) return;
    // Detaching must come first, because AttachAtDepth overwrites the elementId that finds the old
    // element.
    DetachElement(*s);
    AttachAtDepth(*s, Real_ClampToInt32(s->depth));
}

void ParticleSystem_ApplyPendingDepths() {
    // The queue is taken over before the loop, so the loop does not walk a list that other calls
    // can change; the clear gives the moved-from vector a definite empty state.
    const std::vector<int32_t> ids = std::move(g.pendingDepth);
    g.pendingDepth.clear();
    for (int32_t id : ids) ParticleSystem_ApplyDepth(id);
}

const std::vector<int32_t>& ParticleSystem_PendingDepths() { return g.pendingDepth; }

void ParticleSystem_MoveToLayer(int32_t id, int32_t layerId) {
    ParticleSystem* s = ParticleSystem_Find(id);
    if (s == nullptr || Room_Current == nullptr) return;
    DetachElement(*s);
    // Looked up only after detaching, because that can remove a dynamic layer left empty, and a
    // pointer fetched earlier could then dangle.
    RoomLayer* layer = Room_GetTargetRoom() == Room_Current ? Room_Current->FindLayerById(layerId) : nullptr;
    if (layer == nullptr) {
        // A layer of another room (or none): no layer there draws the
        // system, so it stays attached at its own depth here.
        AttachAtDepth(*s, Real_ClampToInt32(s->depth));
        return;
    }
    LayerParticleElement* element = NewElement(id);
    s->elementId = element == nullptr ? -1 : Room_Current->AddElement(layer, element, false);
    if (s->elementId == -1) {
        if (element != nullptr) ElementPool_Free(element);
        return;
    }
    // The stored depth follows the layer, so a later ParticleSystem_ApplyDepth uses the depth of
    // the layer chosen here.
    s->depth = float(layer->depth);
}

int32_t ParticleSystem_GetLayer(int32_t id) {
    const ParticleSystem* s = ParticleSystem_Find(id);
    if (s == nullptr || Room_Current == nullptr || s->elementId == -1) return -1;
    RoomLayer* layer = nullptr;
    // A stored elementId may no longer be found in the current room, so it does not prove
    // attachment by itself.
    if (Room_Current->FindElementById(s->elementId, &layer) == nullptr || layer == nullptr) return -1;
    return layer->id;
}

// A combined index is not a lasting handle: when the direct table grows by one slot, each sorted
// entry moves up by one.
ParticleSystem* ParticleSystem_AtSlot(int32_t index) { return index < 0 ? nullptr : AtCombined(size_t(index)); }

int32_t ParticleSystem_CountSlots() { return int32_t(g.direct.size() + g.sorted.size()); }

// With direct {A, null, B} and sorted {C}, this returns 3, with lastSlot 3 and slots 4. Either
// output pointer may be null.
int32_t ParticleSystem_ResourceCounts(int32_t* lastSlot, int32_t* slots) {
    int32_t count = 0, last = -1;
    for (size_t i = 0; i < g.direct.size() + g.sorted.size(); ++i) {
        if (AtCombined(i) == nullptr) continue;
        ++count;
        last = int32_t(i);
    }
    if (lastSlot != nullptr) *lastSlot = last;
    if (slots != nullptr) *slots = ParticleSystem_CountSlots();
    return count;
}

int32_t ParticleSystem_SortedCapacity() { return g.sortedCapacity; }

int32_t ParticleEmitter_GlobalCount() { return g.emitterCount; }

// The emitter side shares the global count with the table above.
void ParticleEmitter_CountCreated() { ++g.emitterCount; }
// Must go with the emitter's exists flag turning false, since ParticleSystem_DestroyEmitters
// subtracts again for a record still marked as existing.
void ParticleEmitter_CountDestroyed() { --g.emitterCount; }
