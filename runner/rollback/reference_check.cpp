// The reference check, walked with an explicit stack in the order of the
// variables and members (ascending slot) and of the elements.
#include "runner/rollback/reference_check.h"

#include "runner/core/instance.h"
#include "runner/core/object.h"
#include "runner/core/reference.h"
#include "runner/core/value_array.h"
#include "runner/core/var_map.h"
#include "runner/rollback/state_save.h"
#include "runner/vm/code_variable.h"
#include "runner/vm/console.h"

// Only the id matters here, so the other two fields of an entry stay 0. An id that occurs twice is
// entered once.
RollbackReferenceCheck::RollbackReferenceCheck(const std::vector<CInstance*>& instances) {
    for (const CInstance* instance : instances) {
        if (ids_.Find(instance->id) == nullptr) ids_.Insert({instance->id, 0, 0});
    }
}

// Keys are compared by address. Marking an array or struct before its contents are pushed lets the
// walk end when one contains itself.
bool RollbackReferenceCheck::Visit(const void* key) {
    if (visited_.Find(key) != nullptr) return false;
    visited_.Insert({key, 0, 0});
    return true;
}

// The members_ buffer is scratch space shared by all calls; its entries are copied to pending_
// before the next call clears it. With slots 3 and 7, 7 is pushed first, so 3 is popped and walked
// first.
void RollbackReferenceCheck::PushMembers(const VarMap* map) {
    members_.clear();
    Rollback_CollectMembers(map, members_);
    // The last pushed is walked first.
    for (auto it = members_.rbegin(); it != members_.rend(); ++it) pending_.push_back({it->cell, it->slot});
}

// While pending_ starts empty for each instance, visited_ is kept, so a struct shared by two
// instances is walked only under the first one checked.
void RollbackReferenceCheck::CheckInstance(CInstance* instance) {
    pending_.clear();
    PushMembers(instance->members);
    while (!pending_.empty()) {
        // Copied before the pop, since the pushes below may overwrite or reallocate the stack's
        // storage.
        const Pending item = pending_.back();
        pending_.pop_back();
        const RValue* value = item.value;
        switch (RValue_Kind(value)) {
            case VALUE_ARRAY: {
                const ValueArray* array = value->arr;
                if (array == nullptr || array->items == nullptr) break;
                // Arrays with the same owner count as one; an array without an owner is known by
                // its own address.
                if (!Visit(array->owner != nullptr ? static_cast<const void*>(array->owner) : array)) break;
                // Elements keep the slot of the variable that holds the array, so a warning about
                // a nested element names that variable. A struct's members bring their own slots
                // instead.
                for (int32_t i = array->length - 1; i >= 0; --i) pending_.push_back({array->items + i, item.nameSlot});
                break;
            }
            case VALUE_OBJECT: {
                const ZQObjectBase* object = value->obj;
                if (object == nullptr || object->objectKind == OBJECT_KIND_INSTANCE || !Visit(object)) break;
                PushMembers(object->members);
                break;
            }
            case VALUE_REF:
                // References are not marked visited, so two variables holding the same missing id
                // give two warnings.
                if (ids_.Find(RValue_RefIndex(value)) == nullptr) {
                    g_pDebugConsole->Output(
                        "Warning! Object referenced in variable '%s' does not exist in the current room. Likely "
                        "caused by creating the object in a different room. This reference will be replaced with "
                        "'undefined' in Rollback state.\n",
                        Variable_NameOf(nullptr, item.nameSlot));
                }
                break;
            default:
                break;
        }
    }
}

void Rollback_CheckReferences() {
    // The whole list supplies the known ids before any walk begins, so a persistent instance may
    // refer to one later in the list. Instances that are not persistent only add their ids.
    const std::vector<CInstance*> instances = Rollback_SavedInstances();
    RollbackReferenceCheck check(instances);
    for (CInstance* instance : instances) {
        if ((instance->instanceFlags & INSTANCE_FLAG_PERSISTENT) != 0) check.CheckInstance(instance);
    }
}
