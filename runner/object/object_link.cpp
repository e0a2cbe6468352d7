// Linking the object types once they are read: the parent tree (cycles
// refused), event inheritance and the expansion of collision events to the
// descendants of the objects they name.
#include <cinttypes>
#include <vector>

#include "runner/core/load_budget.h"
#include "runner/core/log.h"
#include "runner/core/platform.h"
#include "runner/core/run_clock.h"
#include "runner/object/event.h"
#include "runner/object/object_type.h"
#include "runner/vm/console.h"

namespace {

// The root of the tree that index is in, as linked so far: up[i] is the
// parent index of object i (-1 for a root), shortened by path halving, so
// that linking a chain of any length stays close to linear.
int32_t RootOf(std::vector<int32_t>& up, int32_t index) {
    while (up[size_t(index)] >= 0) {
        const int32_t parent = up[size_t(index)];
        if (up[size_t(parent)] >= 0) up[size_t(index)] = up[size_t(parent)];
        index = parent;
    }
    return index;
}

// Links every object to its parent, in load order. An object is still a root
// when its turn comes, so its link closes a loop exactly when the candidate's
// tree has the object as its root.
void LinkParents() {
    std::vector<int32_t> up(OBJECT_INDEX_LIMIT, -1);
    for (ObjectType* object : Object_All()) {
        const int32_t index = object->parentIndex;
        if (index < 0 || index >= OBJECT_INDEX_LIMIT) continue;
        if (object->index < 0 || object->index >= OBJECT_INDEX_LIMIT) continue;
        ObjectType* parent = ObjectType_Find(index);
        if (parent == nullptr) continue;
        if (RootOf(up, parent->index) == object->index) {
            // Every walk up the tree would go round for ever; the object keeps
            // its own events and stays a root.
            Log_Write(LogLevel::Warning, "object",
                      "object %d (%s) names parent %d, which would make a parent cycle; the link is refused",
                      object->index, object->hasName ? object->name.c_str() : "<unnamed>", index);
            continue;
        }
        object->parent = parent;
        parent->children.Insert(object->index, object);
        up[size_t(object->index)] = parent->index;
    }
}

// Every object with each parent before its children.
std::vector<ObjectType*> ParentsFirst() {
    std::vector<ObjectType*> order;
    for (ObjectType* object : Object_All()) {
        if (object->parent == nullptr) order.push_back(object);
    }
    for (size_t at = 0; at < order.size(); ++at) {
        for (const auto& [index, child] : order[at]->children.Entries()) order.push_back(child);
    }
    return order;
}

// Adds to object every collision event of `event` for the descendants of
// target that object has no event for, stopping below a descendant that has
// its own. Each child looked at takes a unit of the budget.
bool ExpandTo(ObjectType* object, CEvent* event, const ObjectType* target, LoadBudget* budget) {
    std::vector<const ObjectType*> pending = {target};
    while (!pending.empty()) {
        const ObjectType* at = pending.back();
        pending.pop_back();
        if (budget != nullptr && !budget->Take(uint64_t(at->children.Count()))) return false;
        for (const auto& [childIndex, child] : at->children.Entries()) {
            const uint64_t key = EventKey(EVENT_COLLISION, childIndex);
            if (object->events.Contains(key)) continue;
            object->events.Insert(key, event);
            pending.push_back(child);
        }
    }
    return true;
}

bool Take(LoadBudget* budget, int32_t entries) { return budget == nullptr || budget->Take(uint64_t(entries)); }

}  // namespace

bool ObjectType::InheritEvents(LoadBudget* budget) {
    // The parent has inherited already (parents go first), so its table holds
    // every ancestor's events, the nearest first.
    if (parent == nullptr) return true;
    if (!Take(budget, parent->events.Count())) return false;
    parent->events.ForEach([this](uint64_t key, CEvent* event) {
        if (!events.Contains(key)) events.Insert(key, event);
    });
    return true;
}

bool ObjectType::ExpandCollisionEvents(LoadBudget* budget) {
    if ((flags & OBJECT_FLAG_LINKED) != 0) return true;
    struct Pair {
        CEvent* event;
        const ObjectType* target;
    };
    std::vector<Pair> pairs;
    if (!Take(budget, events.Count())) return false;
    events.ForEach([&](uint64_t key, CEvent* event) {
        if (int32_t(key >> 32) != EVENT_COLLISION) return;
        const ObjectType* target = ObjectType_Find(int32_t(uint32_t(key)));
        if (target != nullptr && target->children.Count() > 0) pairs.push_back({event, target});
    });
    for (const Pair& pair : pairs) {
        if (!ExpandTo(this, pair.event, pair.target, budget)) return false;
    }

    if (parent != nullptr) {
        if (!Take(budget, parent->events.Count())) return false;
        for (const auto& [key, event] : parent->events.Entries()) {
            if (int32_t(key >> 32) != EVENT_COLLISION) continue;
            if (!Object_Exists(int32_t(uint32_t(key)))) continue;
            if (!events.Contains(key)) events.Insert(key, event);
        }
    }
    flags |= OBJECT_FLAG_LINKED;
    return true;
}

bool Object_LinkParents(LoadBudget* budget) {
    LinkParents();
    const int64_t start = Run_Now();
    const std::vector<ObjectType*> order = ParentsFirst();
    for (ObjectType* object : order) {
        if (!object->InheritEvents(budget)) return false;
    }
    for (ObjectType* object : order) {
        if (!object->ExpandCollisionEvents(budget)) return false;
    }
    const int64_t elapsed = Run_Now() - start;
    g_pOutputConsole->Output("Collision Event time(microsecs)=%ld\n", long(elapsed));
    return true;
}
