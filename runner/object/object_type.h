// Object types: the assets instances are made from, with their defaults,
// physics properties, parent tree, event tables and instance lists; the
// object table that holds them by index and the lookups on it. Main thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runner/object/object_map.h"

class LoadBudget;
struct CEvent;
struct CInstance;

// Object flags.
constexpr uint32_t OBJECT_FLAG_SOLID = 0x01;
constexpr uint32_t OBJECT_FLAG_VISIBLE = 0x02;
constexpr uint32_t OBJECT_FLAG_PERSISTENT = 0x04;
constexpr uint32_t OBJECT_FLAG_COLLIDES = 0x08;  // has or is the target of a collision event
constexpr uint32_t OBJECT_FLAG_COLLISION_CHECKED =
    0x20;                                      // a collision query named it or an ancestor
constexpr uint32_t OBJECT_FLAG_LINKED = 0x40;  // events inherited, collisions expanded
constexpr uint32_t OBJECT_FLAG_MANAGED = 0x80;

// Object indices from here up are instance ids, never objects.
constexpr int32_t OBJECT_INDEX_LIMIT = 100000;
// The name of the internal object begins with these 20 characters.
constexpr const char OBJECT_INTERNAL_PREFIX[] = "__ZQInternalObject__";

// The key of an event in an object's map: (type << 32) | sub-event.
inline uint64_t EventKey(int32_t type, int32_t subEvent) {
    return (uint64_t(uint32_t(type)) << 32) | uint32_t(subEvent);
}
uint32_t EventKeyHash(uint64_t key);
uint32_t ObjectIndexHash(int32_t index);

using EventMap = ObjectMap<uint64_t, CEvent*, EventKeyHash>;
struct ObjectType;
using ChildMap = ObjectMap<int32_t, ObjectType*, ObjectIndexHash>;

class SLinkedList;

// An instance's node in one instance list. The nodes of one instance (in
// its object's own list, then in the with-descendants lists of that object
// and each ancestor) are chained from CInstance::objectListNodes through
// nextOfItem, so that an instance leaves its lists without a search.
struct ObjectListNode {
    ObjectListNode* next;
    ObjectListNode* previous;
    CInstance* item;
    SLinkedList* list;
    ObjectListNode* nextOfItem;
};

// A doubly linked list of instances; appends at the tail.
class SLinkedList {
public:
    using Node = ObjectListNode;
    SLinkedList() = default;
    ~SLinkedList() { Clear(); }
    SLinkedList(const SLinkedList&) = delete;
    SLinkedList& operator=(const SLinkedList&) = delete;

    // The new node, not yet chained to its instance's others.
    Node* Append(CInstance* item);
    // Takes the node out of this list and frees it.
    void Erase(Node* node);
    // Every instance listed here leaves all its lists.
    void Clear();
    Node* Head() const { return head_; }
    int32_t Count() const { return count_; }

private:
    Node* head_ = nullptr;
    Node* tail_ = nullptr;
    int32_t count_ = 0;
};

// Physics properties of an object type.
struct ObjectPhysics {
    std::vector<float> points;  // x, y pairs
    bool usesPhysics = false;
    bool sensor = false;
    bool awake = true;
    bool kinematic = false;
    int32_t shape = 0;
    int32_t collisionGroup = 0;
    float density = 0.0f;
    float restitution = 0.0f;
    float linearDamping = 0.0f;
    float angularDamping = 0.0f;
    float friction = 0.2f;
    int32_t pointCount = 0;
};

// An object type.
struct ObjectType {
    ObjectType();
    ~ObjectType();
    ObjectType(const ObjectType&) = delete;
    ObjectType& operator=(const ObjectType&) = delete;

    // Empties the name, lists and event map and restores the defaults.
    void Clear();
    // The event of (type, sub-event), own, inherited or expanded; null when none.
    CEvent* FindEvent(int32_t type, int32_t subEvent) const;
    bool HasEvent(int32_t type, int32_t subEvent) const {
        return FindEvent(type, subEvent) != nullptr;
    }
    // True when index is the parent, grandparent, ... of this object. An
    // object is not its own ancestor.
    bool HasAncestor(int32_t index) const;
    // Joins the own list and the lists including descendants of this object
    // and every ancestor, nearest first. An instance is listed under one
    // object at most: already listed here it stays as it is, listed under
    // another it leaves that one's lists first.
    void AddInstance(CInstance* instance);
    // Sets the collision-checked flag here and down the children, stopping
    // below an object that already has the collides or checked flag.
    void MarkCollisionChecked();
    // Copies the events of every ancestor that this object lacks. Each entry
    // looked at takes a unit of the budget (null: none); false when it runs out.
    bool InheritEvents(LoadBudget* budget);
    // Applies collision events with an object to its descendants, charging
    // the budget as InheritEvents does.
    bool ExpandCollisionEvents(LoadBudget* budget);

    std::string name;  // empty: no name
    bool hasName = false;
    ObjectType* parent = nullptr;
    ChildMap children{4};
    EventMap events{8};
    ObjectPhysics physics;
    SLinkedList ownInstances;
    SLinkedList instancesWithDescendants;
    uint32_t flags = OBJECT_FLAG_VISIBLE;
    int32_t spriteIndex = -1;
    int32_t depth = 0;
    int32_t parentIndex = -1;
    int32_t maskIndex = -1;
    int32_t index = -1;
};

// Makes the empty object table and sets the object count to 0; installs the
// instance binding hooks and the sources of `with`. Called before any chunk
// is read.
void Object_InitTable();
// Takes the instance out of every instance list it is in (nothing when in
// none), in time proportional to its object's ancestry.
void Object_UnlistInstance(CInstance* instance);
// Enters an object under its index (the table takes ownership); an object
// already at that index is freed first.
void Object_Insert(int32_t index, ObjectType* object);
// The internal object: added after the entries under the entry count, and
// the object count set. Called by the chunk reader.
void Object_AddInternal(int32_t index);
// Number of object indices (OBJT entries + 1 for the internal object).
int32_t Object_Count();
// Index of the internal object, -1 before one was added.
int32_t Object_InternalIndex();
// The object type of an index, or null.
ObjectType* ObjectType_Find(int32_t index);
bool Object_Exists(int32_t index);
// The name (null for an unnamed object), or "<undefined>" for no object.
const char* Object_GetName(int32_t index);
// The first object in table order whose name is exactly text; -1 when none.
int32_t Object_FindByName(const char* text);
// Appends the indices of the named objects that are not internal, in table order.
void Object_ListIndices(std::vector<int32_t>* out);
// Calls f(object) for every object in table walk order.
void Object_ForEach(void (*f)(ObjectType* object, void* user), void* user);
// The objects in table walk order.
std::vector<ObjectType*> Object_All();
// Links the parent tree, inherits events and expands collision events; a
// parent link that would close a cycle is refused with a log line. The event
// entries copied and looked at take units of the budget (null for objects
// not read from a file): false, with the linking left part done, when a
// hierarchy asks for more than the budget holds.
bool Object_LinkParents(LoadBudget* budget);
// The start-up step: nothing to do, always true.
bool Object_Prepare();
// Frees the internal object first, then every object type and the table.
void Object_FreeAll();
// True once some loaded object is managed.
bool Object_AnyManaged();
void Object_SetAnyManaged(bool managed);
