// Linking the object types once they are read: the parent tree (cycles
// refused), event inheritance and the expansion of collision events to the
// descendants of the objects they name.
#include <cinttypes>

#include "runner/core/log.h"
#include "runner/core/platform.h"
#include "runner/object/event.h"
#include "runner/object/object_type.h"
#include "runner/vm/console.h"

namespace {

// True when making candidate the parent of object would close a loop: the
// candidate is the object itself or already descends from it.
bool WouldCloseCycle(const ObjectType* object, const ObjectType* candidate) {
    for (const ObjectType* up = candidate; up != nullptr; up = up->parent) {
        if (up == object) return true;
    }
    return false;
}

void LinkParent(ObjectType* object, void*) {
    const int32_t index = object->parentIndex;
    if (index < 0 || index >= OBJECT_INDEX_LIMIT) return;
    ObjectType* parent = ObjectType_Find(index);
    if (parent == nullptr) return;
    if (WouldCloseCycle(object, parent)) {
        // Every walk up the tree would go round for ever; the object keeps
        // its own events and stays a root.
        Log_Write(
            LogLevel::Warning, "object",
            "object %d (%s) names parent %d, which would make a parent cycle; the link is refused",
            object->index, object->hasName ? object->name.c_str() : "<unnamed>", index);
        return;
    }
    object->parent = parent;
    parent->children.Insert(object->index, object);
}

// Adds to object every collision event of `event` for the descendants of
// target that object has no event for, stopping below a descendant that has
// its own.
void ExpandTo(ObjectType* object, CEvent* event, const ObjectType* target) {
    for (const auto& [childIndex, child] : target->children.Entries()) {
        const uint64_t key = EventKey(EVENT_COLLISION, childIndex);
        if (object->events.Contains(key)) continue;
        object->events.Insert(key, event);
        ExpandTo(object, event, child);
    }
}

}  // namespace

void ObjectType::InheritEvents() {
    for (const ObjectType* up = parent; up != nullptr; up = up->parent) {
        up->events.ForEach([this](uint64_t key, CEvent* event) {
            if (!events.Contains(key)) events.Insert(key, event);
        });
    }
}

void ObjectType::ExpandCollisionEvents() {
    if ((flags & OBJECT_FLAG_LINKED) != 0) return;
    if (parent != nullptr && (parent->flags & OBJECT_FLAG_LINKED) == 0)
        parent->ExpandCollisionEvents();

    struct Pair {
        CEvent* event;
        const ObjectType* target;
    };
    std::vector<Pair> pairs;
    pairs.reserve(256);
    events.ForEach([&](uint64_t key, CEvent* event) {
        if (int32_t(key >> 32) != EVENT_COLLISION) return;
        const ObjectType* target = ObjectType_Find(int32_t(uint32_t(key)));
        if (target != nullptr && target->children.Count() > 0) pairs.push_back({event, target});
    });
    for (const Pair& pair : pairs) ExpandTo(this, pair.event, pair.target);

    if (parent != nullptr) {
        for (const auto& [key, event] : parent->events.Entries()) {
            if (int32_t(key >> 32) != EVENT_COLLISION) continue;
            if (!Object_Exists(int32_t(uint32_t(key)))) continue;
            if (!events.Contains(key)) events.Insert(key, event);
        }
    }
    flags |= OBJECT_FLAG_LINKED;
}

void Object_LinkParents() {
    Object_ForEach(LinkParent, nullptr);
    const int64_t start = Platform_TimeMicroseconds();
    for (ObjectType* object : Object_All()) object->InheritEvents();
    for (ObjectType* object : Object_All()) object->ExpandCollisionEvents();
    const int64_t elapsed = Platform_TimeMicroseconds() - start;
    g_pOutputConsole->Output("Collision Event time(microsecs)=%ld\n", long(elapsed));
}
