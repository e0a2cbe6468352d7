// The instance lists that the `with` statement and variable access by target
// walk, supplied to the script runtime from the room's list, the objects'
// lists and the pending changes, with the object lookups they need.
#include "runner/object/object_with.h"

#include <vector>

#include "runner/core/instance.h"
#include "runner/core/room.h"
#include "runner/object/instance_binding.h"
#include "runner/object/object_type.h"
#include "runner/vm/instance_places.h"
#include "runner/vm/vm_call.h"

namespace {

void ForEachActive(WithVisitor visit, void* user) {
    if (Room_Current == nullptr) return;
    for (CInstance* i = Room_Current->activeInstances.first; i != nullptr;) {
        CInstance* next = i->roomNext;
        if (!visit(i, user)) return;
        i = next;
    }
}

void ForEachOfObject(int32_t objectIndex, WithVisitor visit, void* user) {
    const ObjectType* type = ObjectType_Find(objectIndex);
    if (type == nullptr) return;
    for (const SLinkedList::Node* node = type->instancesWithDescendants.Head(); node != nullptr;) {
        const SLinkedList::Node* next = node->next;
        if (!visit(node->item, user)) return;
        node = next;
    }
}

// The visitors only collect, but the lists are copied so that nothing a
// visitor does can move them underneath the walk.
void ForEachOf(const std::vector<CInstance*>& list, WithVisitor visit, void* user) {
    const std::vector<CInstance*> copy = list;
    for (CInstance* i : copy) {
        if (!visit(i, user)) return;
    }
}

void ForEachChanged(WithVisitor visit, void* user) {
    ForEachOf(Instance_PendingObjectChanges(), visit, user);
}

void ForEachDeactivating(WithVisitor visit, void* user) {
    ForEachOf(Instance_PendingActivations(), visit, user);
}

bool ObjectIsA(int32_t objectIndex, int32_t ancestorIndex) {
    if (objectIndex == ancestorIndex) return Object_Exists(objectIndex);
    const ObjectType* type = ObjectType_Find(objectIndex);
    return type != nullptr && type->HasAncestor(ancestorIndex);
}

bool ObjectExists(int32_t objectIndex) {
    return Object_Exists(objectIndex);
}

const char* ObjectName(int32_t objectIndex) {
    return Object_Exists(objectIndex) ? Object_GetName(objectIndex) : nullptr;
}

bool ObjectManaged(int32_t objectIndex) {
    const ObjectType* type = ObjectType_Find(objectIndex);
    return type != nullptr && (type->flags & OBJECT_FLAG_MANAGED) != 0;
}

const WithSources kSources = {ForEachActive, ForEachOfObject, ForEachChanged, ForEachDeactivating,
                              ObjectIsA};
const InstancePlaceHooks kPlaces = {ForEachActive,       ForEachOfObject, ForEachChanged,
                                    ForEachDeactivating, ObjectIsA,       ObjectExists,
                                    ObjectName,          ObjectManaged};

}  // namespace

void Object_InstallWithSources() {
    VM_SetWithSources(&kSources);
    InstancePlaces_SetHooks(&kPlaces);
}
