// The instance places behind variable access, over the installed hooks.
#include "runner/vm/instance_places.h"

#include <vector>

#include "runner/core/instance.h"
#include "runner/core/instance_ids.h"

namespace {

// All hooks start null and each use tests for that, so searches before installation find nothing.
InstancePlaceHooks g_hooks{};

struct Search {
    int32_t objectIndex;  // -1: take every live instance
    CInstance* first;
    std::vector<CInstance*>* all;  // null: stop at the first
};

// An exact match is settled without the hook. While objectIsA is not installed, descendants of the
// object do not match.
bool Matches(const CInstance* instance, int32_t objectIndex) {
    if (objectIndex < 0) return true;
    if (instance->objectIndex == objectIndex) return true;
    return g_hooks.objectIsA && g_hooks.objectIsA(instance->objectIndex, objectIndex);
}

// Answers false once a search for the first instance has found it.
bool Visit(CInstance* instance, void* user) {
    auto* search = static_cast<Search*>(user);
    // A skipped instance answers true, which means carry on with the walk, not that it was
    // accepted.
    if (!instance || !InstancePlaces_IsLive(instance) || !Matches(instance, search->objectIndex))
        return true;
    if (search->all) {
        search->all->push_back(instance);
        return true;
    }
    search->first = instance;
    return false;
}

}  // namespace

void InstancePlaces_SetHooks(const InstancePlaceHooks* hooks) {
    // The hooks are copied, so the caller's struct need not outlive the call; null clears them
    // all.
    g_hooks = hooks ? *hooks : InstancePlaceHooks{};
}

const InstancePlaceHooks& InstancePlaces_Hooks() {
    return g_hooks;
}

bool InstancePlaces_IsLive(const CInstance* instance) {
    // A single bit of the mask is enough to make an instance not live.
    return (instance->instanceFlags & INSTANCE_FLAGS_SKIPPED) == 0;
}

const char* InstancePlaces_ObjectNameOrNull(int32_t objectIndex) {
    // A missing hook and a null name both end in the literal "(null)", so the result can be
    // printed directly.
    const char* name = g_hooks.objectName ? g_hooks.objectName(objectIndex) : nullptr;
    return name ? name : "(null)";
}

CInstance* InstancePlaces_FirstActive() {
    Search search{-1, nullptr, nullptr};
    if (g_hooks.forEachActive) g_hooks.forEachActive(Visit, &search);
    return search.first;
}

CInstance* InstancePlaces_FirstIn(InstancePlace place, int32_t objectIndex) {
    // The object's own list holds only its family; the run lists hold any
    // instance and are matched by ancestry.
    Search search{objectIndex, nullptr, nullptr};
    switch (place) {
        case InstancePlace::ObjectList:
            // With -1 Visit skips the ancestry test but still checks that the instance is live.
            search.objectIndex = -1;
            if (g_hooks.forEachOfObject) g_hooks.forEachOfObject(objectIndex, Visit, &search);
            break;
        case InstancePlace::Changed:
            if (g_hooks.forEachChanged) g_hooks.forEachChanged(Visit, &search);
            break;
        case InstancePlace::DeactivationQueue:
            if (g_hooks.forEachDeactivating) g_hooks.forEachDeactivating(Visit, &search);
            break;
    }
    return search.first;
}

// The places are tried in a fixed order, and a later one is searched only when those before it
// hold no live match.
CInstance* Variable_GetFirstOfObject(int32_t objectIndex) {
    if (CInstance* found = InstancePlaces_FirstIn(InstancePlace::ObjectList, objectIndex))
        return found;
    if (CInstance* found = InstancePlaces_FirstIn(InstancePlace::Changed, objectIndex))
        return found;
    return InstancePlaces_FirstIn(InstancePlace::DeactivationQueue, objectIndex);
}

// The list is a snapshot, so callers can walk it while the run's lists change. It does not own the
// instances, and a target that fits no branch gives an empty list.
std::vector<CInstance*> InstancePlaces_Collect(int32_t target, bool withQueue) {
    std::vector<CInstance*> list;
    Search search{-1, nullptr, &list};
    if (target == TARGET_ALL) {
        // For all instances only the active list is walked; withQueue has no effect here or for a
        // single id.
        if (g_hooks.forEachActive) g_hooks.forEachActive(Visit, &search);
    } else if (target >= TARGET_INSTANCE_ID_BASE) {
        CInstance* instance = Instance_FindById(target);
        // A lookup by id bypasses Visit and tests just these two flags, not the whole mask of
        // InstancePlaces_IsLive.
        if (instance && (instance->instanceFlags &
                         (INSTANCE_FLAG_DESTROYED | INSTANCE_FLAG_DELAYED_DESTROY)) == 0)
            list.push_back(instance);
    } else if (target >= 0) {
        if (g_hooks.forEachOfObject) g_hooks.forEachOfObject(target, Visit, &search);
        // The object's own list was walked with -1; the run lists mix objects, so the filter must
        // be set before they are visited. Nothing removes duplicates: an instance reported by two
        // of these walks is listed twice.
        search.objectIndex = target;
        if (g_hooks.forEachChanged) g_hooks.forEachChanged(Visit, &search);
        if (withQueue && g_hooks.forEachDeactivating) g_hooks.forEachDeactivating(Visit, &search);
    }
    return list;
}
