// Building the event object lists and the collision pair table.
#include "runner/core/run_clock.h"
#include "runner/object/event_lists.h"

#include <unordered_set>

#include "runner/core/platform.h"
#include "runner/object/event.h"
#include "runner/object/object_type.h"
#include "runner/vm/console.h"

namespace {

// Per type, the highest sub-event listed (inclusive); -1: no lists.
constexpr int32_t kListedUpTo[EVENT_TYPE_COUNT] = {
    0,    // create
    0,    // destroy
    12,   // alarm
    16,   // step
    -1,   // collision: counts stay 0
    128,  // keyboard
    128,  // mouse
    128,  // other
    77,   // draw
    128,  // key press
    128,  // key release
    -1,   // no type 11
    -1,   // clean-up has no list
    128,  // gesture
    0,    // pre-create
};
// Tested against the mask that Object_SetFeatureMask stores. When set, CreateColPairs fills the
// pair table even if no object uses physics.
constexpr uint64_t kFullPairsFeatureBit = uint64_t(1) << 57;

// Holds object indexes rather than pointers, so a walker looks each one up again with
// ObjectType_Find. Slots above a type's kListedUpTo bound stay empty.
std::vector<int32_t> g_lists[EVENT_TYPE_COUNT][EVENT_LIST_SUB_COUNT];
// Returned by reference for lookups out of range, so callers can loop over the result without a
// check of their own.
const std::vector<int32_t> g_empty;
std::unordered_set<uint64_t> g_pairs;
// Each object's partners in the pair table (the other side of every pair
// that names it), by object index; filled with the table.
std::vector<std::vector<int32_t>> g_partners;
int32_t g_physicsObjectCount = 0;
uint64_t g_featureMask = 0;

// Orders the indexes first, so (3, 7) and (7, 3) both give 7 in the upper 32 bits and 3 in the
// lower, 30064771075. Inserting and looking up both come through here, which makes the pair test
// symmetric.
uint64_t PairKey(int32_t a, int32_t b) {
    const uint32_t larger = uint32_t(a > b ? a : b);
    const uint32_t smaller = uint32_t(a > b ? b : a);
    return (uint64_t(larger) << 32) | smaller;
}

// Grows the table only as far as the highest index that has a partner. It does not look for
// duplicates: the caller adds partners only when the pair's key was new.
void AddPartner(int32_t object, int32_t partner) {
    if (size_t(object) >= g_partners.size()) g_partners.resize(size_t(object) + 1);
    g_partners[size_t(object)].push_back(partner);
}

}  // namespace

// The mask is read while CreateColPairs runs, so it must be set before that; a later change shows
// only after a rebuild.
void Object_SetFeatureMask(uint64_t mask) {
    g_featureMask = mask;
}

void Object_CreateEventLists() {
    Object_FreeEventLists();
    const int32_t count = Object_Count();
    for (int32_t index = 0; index < count; ++index) {
        const ObjectType* object = ObjectType_Find(index);
        if (object == nullptr) continue;
        for (int32_t type = 0; type < EVENT_TYPE_COUNT; ++type) {
            // A bound of -1 skips the type altogether, while a bound of 0 still lists sub-event 0.
            for (int32_t sub = 0; sub <= kListedUpTo[type]; ++sub) {
                const CEvent* event = object->FindEvent(type, sub);
                if (event == nullptr) continue;
                // Alarms are listed with or without code: the countdown
                // runs wherever the object has the alarm event.
                if (type != EVENT_ALARM && event->code == nullptr) continue;
                g_lists[type][sub].push_back(index);
            }
        }
    }
    CreateColPairs();
}

void CreateColPairs() {
    const int64_t start = Run_Now();
    bool full = (g_featureMask & kFullPairsFeatureBit) != 0 || Object_AnyManaged();
    const int32_t count = Object_Count();
    // One physics object switches full mode on for all objects. This has to be settled before the
    // second loop, because objects ahead of it need their pairs too.
    for (int32_t index = 0; index < count && !full; ++index) {
        const ObjectType* object = ObjectType_Find(index);
        if (object != nullptr && object->physics.usesPhysics) full = true;
    }
    g_pairs.clear();
    g_partners.clear();
    g_physicsObjectCount = 0;
    for (int32_t index = 0; index < count; ++index) {
        ObjectType* object = ObjectType_Find(index);
        if (object == nullptr) continue;
        bool collides = false;
        object->events.ForEach([&](uint64_t key, CEvent*) {
            // An event key holds the type in its upper 32 bits and the sub-event in its lower; for
            // a collision the sub-event is the other object's index.
            if (int32_t(key >> 32) != EVENT_COLLISION) return;
            collides = true;
            object->flags |= OBJECT_FLAG_COLLIDES;
            const int32_t targetIndex = int32_t(uint32_t(key));
            ObjectType* target = ObjectType_Find(targetIndex);
            if (target == nullptr) return;
            // The target may have no collision event of its own but still takes part, so it is
            // marked in both modes.
            target->flags |= OBJECT_FLAG_COLLIDES;
            // If 3 names 7 and 7 names 3, the second insert reports false and adds no partners,
            // which keeps each partner listed once.
            if (full && g_pairs.insert(PairKey(index, targetIndex)).second) {
                AddPartner(index, targetIndex);
                if (targetIndex != index) AddPartner(targetIndex, index);
            }
        });
        if (full && collides) ++g_physicsObjectCount;
    }
    const int64_t elapsed = Run_Now() - start;
    // The integer division drops what is below a millisecond: 1234567 prints as 1.234 seconds next
    // to the full microsecond figure.
    g_pOutputConsole->Output(
        "CreateColPairs took %lfs %lld usecs for %d object types obj_col_numb=%d physobjcount=%d "
        "resizes %d final "
        "size %d\n",
        double(elapsed / 1000) / 1000.0, (long long)elapsed, count, 0, g_physicsObjectCount, 0,
        int32_t(g_pairs.size()));
}

void Object_FreeEventLists() {
    for (auto& type : g_lists) {
        for (std::vector<int32_t>& list : type) {
            // clear alone keeps the capacity; this asks for the memory back.
            list.clear();
            list.shrink_to_fit();
        }
    }
    g_pairs.clear();
    g_partners.clear();
    g_physicsObjectCount = 0;
}

const std::vector<int32_t>& Object_EventList(int32_t type, int32_t subEvent) {
    if (type < 0 || type >= EVENT_TYPE_COUNT || subEvent < 0 || subEvent >= EVENT_LIST_SUB_COUNT)
        return g_empty;
    return g_lists[type][subEvent];
}

bool Object_HasCollisionPair(int32_t a, int32_t b) {
    return g_pairs.count(PairKey(a, b)) != 0;
}

// The reference points into the table, so it must not be kept across a rebuild or a free.
const std::vector<int32_t>& Object_CollisionPartners(int32_t object) {
    if (object < 0 || size_t(object) >= g_partners.size()) return g_empty;
    return g_partners[size_t(object)];
}

int32_t Object_CollisionPairCount() {
    return int32_t(g_pairs.size());
}

int32_t Object_PhysicsObjectCount() {
    return g_physicsObjectCount;
}
