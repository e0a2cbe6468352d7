// Activation and deactivation by tree kind over the current room's lists.
#include "runner/physics/instance_activation.h"

#include "runner/core/instance.h"
#include "runner/core/instance_ids.h"
#include "runner/core/room.h"
#include "runner/core/value_hooks.h"
#include "runner/object/instance_binding.h"
#include "runner/object/instance_iterator.h"
#include "runner/object/object_services.h"
#include "runner/object/object_type.h"
#include "runner/physics/spatial_index.h"

namespace {

// Picks instances of the current room by flags and tree kind, then calls Activate or Deactivate on
// them. Collect walks the room's lists into a vector and backs the two public collectors, each of
// which refills its own static vector on every call. The object operations gather their matches
// before changing any of a group, while the region operations judge one instance handed to them.
// Posing a skeleton for a box test can run events, so the region operations check the flags again
// afterwards.
constexpr uint32_t kDying = INSTANCE_FLAG_DESTROYED | INSTANCE_FLAG_DELAYED_DESTROY;

bool OfKind(const CInstance* instance, int32_t kind) {
    return kind == SPATIAL_TREE_ANY_KIND || SpatialTree_KindOf(instance) == kind;
}
bool Live(const CInstance* instance) { return (instance->instanceFlags & INSTANCE_FLAGS_SKIPPED) == 0; }
// Deactivated must be the one skip bit set: an instance that is both deactivated and destroyed
// fails the comparison, so activation cannot bring it back.
bool Sleeping(const CInstance* instance) {
    return (instance->instanceFlags & INSTANCE_FLAGS_SKIPPED) == INSTANCE_FLAG_DEACTIVATED;
}

// The room's instances of the kind passing keep, from its main list and,
// while activation changes wait, from the other list too: the active list
// then the deactivated one, or (deactivatedFirst) the other way round.
template <typename Keep>
const std::vector<CInstance*>& Collect(std::vector<CInstance*>& out, int32_t kind, bool deactivatedFirst,
                                       Keep keep) {
    out.clear();
    CRoom* room = Room_Current;
    if (room == nullptr) return out;
    // A flag changes at once but the move between lists waits. An instance deactivated in this
    // phase still sits on the active list, so the deactivated collector has to look there too;
    // keep then sorts the instances by flag, whichever list holds them.
    const bool pending = !Instance_PendingActivations().empty();
    auto take = [&](const RoomInstanceList& list) {
        for (CInstance* instance = list.first; instance != nullptr; instance = instance->roomNext) {
            if (OfKind(instance, kind) && keep(instance)) out.push_back(instance);
        }
    };
    if (deactivatedFirst) {
        if (pending) take(room->activeInstances);
        take(room->deactivatedInstances);
    } else {
        take(room->activeInstances);
        if (pending) take(room->deactivatedInstances);
    }
    return out;
}

// Whether the box of the instance, made current, lies wholly outside the region.
bool BoxOutside(CInstance* instance, const InstanceRegion& r) {
    // Must come before the comparisons, which read the box fields directly. They are strict, so
    // touching counts as meeting: a box with left 100 against a region with right 100 is not
    // outside.
    instance->UpdateCollisionSkeleton(true);
    return instance->bboxTop > r.bottom || r.top > instance->bboxBottom || instance->bboxLeft > r.right ||
           r.left > instance->bboxRight;
}

}  // namespace

const std::vector<CInstance*>& Instance_CollectActive(int32_t kind) {
    static std::vector<CInstance*> active;
    return Collect(active, kind, false, Live);
}

const std::vector<CInstance*>& Instance_CollectDeactivated(int32_t kind) {
    static std::vector<CInstance*> deactivated;
    return Collect(deactivated, kind, true, Sleeping);
}

void Instance_ActivateObject(int32_t target, CInstance* self, CInstance* other, int32_t kind) {
    if (target == TARGET_SELF || target == TARGET_OTHER) {
        CInstance* instance = target == TARGET_SELF ? self : other;
        // Self and other are activated whatever their tree kind, and so is an instance named by id
        // below; kind narrows just the object and all targets.
        if (instance != nullptr && Value_IsInstance(instance) && (instance->instanceFlags & kDying) == 0) {
            instance->Activate();
        }
        return;
    }
    if (target >= OBJECT_INDEX_LIMIT) {
        CInstance* instance = Instance_FindById(target);
        if (instance != nullptr && Sleeping(instance)) instance->Activate();
        return;
    }
    // The loop runs over the collector's static vector, so nothing called from it may collect
    // deactivated instances again: that would refill the vector under the loop.
    for (CInstance* instance : Instance_CollectDeactivated(kind)) {
        const ObjectType* type = instance->objectType;
        // An instance without an object type can match only the all target. The ancestor test is
        // what brings in descendants of the named object.
        if (target == TARGET_ALL || (type != nullptr && (type->index == target || type->HasAncestor(target)))) {
            instance->Activate();
        }
    }
}

void Instance_DeactivateObject(int32_t target, CInstance* self, CInstance* other, int32_t kind) {
    // Gathered first: deactivating changes what the iterator's sources hold.
    std::vector<CInstance*> found;
    InstanceIterator walk;
    for (walk.Init(target, self, other, false); walk.Current() != nullptr; walk.Advance()) {
        // The iterator can yield something that is not an instance, so the check has to precede
        // the cast.
        if (!Value_IsInstance(walk.Current())) continue;
        auto* instance = static_cast<CInstance*>(walk.Current());
        if (Live(instance) && OfKind(instance, kind)) found.push_back(instance);
    }
    for (CInstance* instance : found) instance->Deactivate();
}

void Instance_ActivateIfInRegion(CInstance* instance, const InstanceRegion& r) {
    if (!Sleeping(instance)) return;
    // Both forms yield "wholly outside", which is then compared with r.inside. With inside true
    // the instance is activated when outside is false; with inside false, when outside is true. A
    // point on an edge is not outside.
    const bool outside = Object_HasSpriteOrMask(instance)
                             ? BoxOutside(instance, r)
                             : instance->y > r.bottom || r.top > instance->y || instance->x > r.right ||
                                   instance->x < r.left;
    // The box test's skeleton events may have destroyed the instance.
    if (outside != r.inside && (instance->instanceFlags & kDying) == 0) instance->Activate();
}

void Instance_DeactivateIfInRegion(CInstance* instance, const InstanceRegion& r) {
    if (!Live(instance)) return;
    // Operand order matters: BoxOutside may run skeleton events that destroy or deactivate the
    // instance, so Live is asked a second time after it.
    if (BoxOutside(instance, r) != r.inside && Live(instance)) instance->Deactivate();
}
