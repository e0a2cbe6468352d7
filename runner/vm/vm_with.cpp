// The `with` statement: selecting its targets from a target value, walking
// them, and restoring self and other afterwards. The instance lists come from
// the instances layer through the installed WithSources.
#include <cstddef>
#include <unordered_map>
#include <vector>

#include "runner/core/instance.h"
#include "runner/core/instance_ids.h"
#include "runner/core/memory_manager.h"
#include "runner/core/value_convert.h"
#include "runner/vm/code_interface.h"
#include "runner/vm/script_object.h"
#include "runner/vm/vm_call.h"
#include "runner/vm/vm_error.h"

namespace {

// Starts empty, so until VM_SetWithSources installs a table, targets that need a list find
// nothing. VM_WithBegin saves self and other, picks the targets and makes the last one current;
// VM_WithNext steps through the rest; VM_WithEnd frees the list and restores both pointers.
WithSources g_sources{};

constexpr int32_t kWithSelf = -1;
constexpr int32_t kWithOther = -2;
constexpr int32_t kWithAll = -3;
constexpr int32_t kWithNoone = -4;
constexpr int32_t kWithGlobal = -5;
constexpr int32_t kWithSelfAlias = -6;
constexpr int32_t kWithNoPass = -7;
constexpr int32_t kWithNooneAlias = -9;

// Targets in collection order; an instance found again moves to the end.
class TargetCollection {
public:
    void Add(CInstance* instance) {
        auto found = positions_.find(instance);
        if (found != positions_.end()) {
            // Blanks the old slot instead of erasing it, so the positions stored for other
            // instances stay right. Adding A, B, A leaves order_ as null, B, A, and Targets
            // returns B, A.
            order_[found->second] = nullptr;
            found->second = order_.size();
        } else {
            positions_.emplace(instance, order_.size());
        }
        order_.push_back(instance);
    }
    std::vector<CInstance*> Targets() const {
        std::vector<CInstance*> targets;
        // positions_ has one entry per distinct instance, so this is the exact count without the
        // blanked slots.
        targets.reserve(positions_.size());
        for (CInstance* instance : order_) {
            if (instance != nullptr) targets.push_back(instance);
        }
        return targets;
    }

private:
    std::vector<CInstance*> order_;
    std::unordered_map<CInstance*, size_t> positions_;
};

// Not destroyed, not deactivated and not waiting for a delayed destroy.
bool IsLive(const CInstance* instance) {
    return (instance->instanceFlags & INSTANCE_FLAGS_SKIPPED) == 0;
}

// Live and in the room's active list (the created bit).
bool Selectable(const CInstance* instance) {
    return instance != nullptr && (instance->instanceFlags & INSTANCE_FLAG_CREATED) != 0 &&
           IsLive(instance);
}

bool CollectSelectable(CInstance* instance, void* user) {
    if (Selectable(instance)) static_cast<TargetCollection*>(user)->Add(instance);
    return true;
}

// Collects the selectable instances of a list whose object is `objectIndex`
// or descends from it.
struct DescendantFilter {
    TargetCollection* collection;
    int32_t objectIndex;
};

bool CollectDescendant(CInstance* instance, void* user) {
    auto* filter = static_cast<DescendantFilter*>(user);
    // Without objectIsA the descent cannot be tested, so nothing is taken from the list.
    if (!Selectable(instance) || g_sources.objectIsA == nullptr) return true;
    if (g_sources.objectIsA(instance->objectIndex, filter->objectIndex))
        filter->collection->Add(instance);
    return true;
}

// Lays the targets out for the walk: null, c1 .. c(n-1), with cn current.
int32_t StartWalk(WithIterator* iterator, CInstance** self, CInstance** other,
                  const std::vector<CInstance*>& targets) {
    const auto n = int32_t(targets.size());
    if (n == 0) return 0;
    // n slots are enough, because the last target goes straight into self and the leading null
    // takes its place. For A, B, C the list is null, A, B with the cursor one past B, so the
    // passes run C, B, A.
    iterator->list = static_cast<CInstance**>(
        MemoryManager_Alloc(size_t(n) * sizeof(CInstance*), __FILE__, __LINE__, true));
    iterator->list[0] = nullptr;
    for (int32_t i = 0; i + 1 < n; ++i) iterator->list[i + 1] = targets[size_t(i)];
    iterator->cursor = iterator->list + n;
    *self = targets[size_t(n - 1)];
    *other = iterator->savedSelf;
    return n;
}

}  // namespace

void VM_SetWithSources(const WithSources* sources) {
    g_sources = sources != nullptr ? *sources : WithSources{};
}

// The changed and deactivating lists are enumerated without an object index, so their instances
// need the objectIsA check. If the object list gives A, B and the changed list gives A again, the
// result is B, A, and a walk starts with A.
std::vector<CInstance*> VM_WithObjectTargets(int32_t objectIndex) {
    TargetCollection collection;
    if (g_sources.forEachOfObject != nullptr)
        g_sources.forEachOfObject(objectIndex, CollectSelectable, &collection);
    DescendantFilter filter{&collection, objectIndex};
    if (g_sources.forEachChanged != nullptr) g_sources.forEachChanged(CollectDescendant, &filter);
    if (g_sources.forEachDeactivating != nullptr)
        g_sources.forEachDeactivating(CollectDescendant, &filter);
    return collection.Targets();
}

std::vector<CInstance*> VM_WithAllTargets() {
    TargetCollection collection;
    if (g_sources.forEachActive != nullptr) g_sources.forEachActive(CollectSelectable, &collection);
    return collection.Targets();
}

bool VM_WithInstanceSelectable(const CInstance* instance) { return Selectable(instance); }

// StartWalk reads savedSelf and leaves the list pointer untouched when nothing matches, so the
// iterator must already be set up as VM_WithBegin does it.
int32_t VM_WithCollectObject(WithIterator* iterator, CInstance** self, CInstance** other,
                             int32_t objectIndex) {
    return StartWalk(iterator, self, other, VM_WithObjectTargets(objectIndex));
}

// Returns the number of passes, 0 when the target selects nothing, or -1 for undefined, noone,
// global and -7. On 0 and -1 self and other are unchanged. The pair is saved before any return, so
// VM_WithEnd can follow each result.
int32_t VM_WithBegin(WithIterator* iterator, CInstance** self, CInstance** other,
                     const RValue* target) {
    iterator->savedSelf = *self;
    iterator->savedOther = *other;
    // Targets that run a single pass without a list keep this null, which makes VM_WithNext stop
    // after that pass.
    iterator->list = nullptr;
    iterator->cursor = nullptr;
    switch (RValue_Kind(target)) {
        case VALUE_REAL:
        case VALUE_STRING:
        case VALUE_INT32:
        case VALUE_INT64:
        case VALUE_BOOL:
        case VALUE_REF:
            break;
        case VALUE_OBJECT:
            // A struct value holding no object names nothing to run on.
            if (target->obj == nullptr) return 0;
            *self = reinterpret_cast<CInstance*>(target->obj);
            *other = iterator->savedSelf;
            return 1;
        case VALUE_UNDEFINED:
            return -1;
        default:
            VM_RaiseError("invalid with reference");
            return 0;
    }
    int32_t t = RValue_ToInt32(target);
    if (t == kWithNooneAlias) t = kWithNoone;
    switch (t) {
        case kWithSelf:
        case kWithSelfAlias:
            *other = iterator->savedSelf;
            return 1;
        // Reads the saved pair because *self is overwritten first; self and other end up swapped.
        case kWithOther:
            *self = iterator->savedOther;
            *other = iterator->savedSelf;
            return 1;
        case kWithAll:
            return StartWalk(iterator, self, other, VM_WithAllTargets());
        case kWithNoone:
        case kWithGlobal:
        case kWithNoPass:
            return -1;
        default:
            break;
    }
    // Negative numbers without a case above, such as -8, run nothing. From 0 to just below
    // FUNCTION_ID_SCRIPT_BASE the number is an object index, from there on an instance id.
    if (t < 0) return 0;
    if (t < FUNCTION_ID_SCRIPT_BASE) return VM_WithCollectObject(iterator, self, other, t);
    CInstance* instance = Instance_FindById(t);
    if (!Selectable(instance)) return 0;
    *self = instance;
    *other = iterator->savedSelf;
    return 1;
}

// Leaves other alone, since it holds the saved self for the whole walk. The null in list[0] ends
// the walk, and later calls stop at the first test because the cursor then equals the list.
bool VM_WithNext(WithIterator* iterator, CInstance** self) {
    if (iterator->list == nullptr || iterator->cursor == iterator->list) return false;
    --iterator->cursor;
    if (*iterator->cursor == nullptr) return false;
    *self = *iterator->cursor;
    return true;
}

// Clearing both pointers makes a second call do nothing and VM_WithNext return false instead of
// reading freed memory.
void WithIterator_Free(WithIterator* iterator) {
    if (iterator->list != nullptr) MemoryManager_Free(iterator->list);
    iterator->list = nullptr;
    iterator->cursor = nullptr;
}

void VM_WithEnd(WithIterator* iterator, CInstance** self, CInstance** other) {
    WithIterator_Free(iterator);
    *self = iterator->savedSelf;
    *other = iterator->savedOther;
}

CInstance* Instance_FirstOfTarget(int32_t target, CInstance* self, CInstance* other) {
    if (target == kWithSelf) return self;
    if (target == kWithOther) return other;
    TargetCollection collection;
    if (target == kWithAll) {
        if (g_sources.forEachActive != nullptr)
            g_sources.forEachActive(CollectSelectable, &collection);
    } else if (target >= 0 && target < FUNCTION_ID_SCRIPT_BASE) {
        if (g_sources.forEachOfObject != nullptr)
            g_sources.forEachOfObject(target, CollectSelectable, &collection);
    } else if (target >= FUNCTION_ID_SCRIPT_BASE) {
        CInstance* instance = Instance_FindById(target);
        // Tests only IsLive, so an instance without the created bit is returned here although
        // VM_WithBegin would refuse its id.
        return instance != nullptr && IsLive(instance) ? instance : nullptr;
    }
    const std::vector<CInstance*> targets = collection.Targets();
    // Takes the first in collection order, whereas a walk begins with the last. Negative targets
    // not handled above, such as noone, collect nothing and give null.
    return targets.empty() ? nullptr : targets.front();
}
