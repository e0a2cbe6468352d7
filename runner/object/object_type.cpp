// The object table (512 chains by index, walked chain by chain), object type
// records, their instance lists and the lookups by index and name.
#include "runner/object/object_type.h"

#include <cstdio>
#include <cstring>

#include "runner/core/instance.h"
#include "runner/object/event.h"
#include "runner/object/instance_binding.h"
#include "runner/object/object_with.h"

namespace {

constexpr int32_t kChainCount = 512;

// Each chain keeps insertion order; a walk goes chain 0 to 511, so with fewer
// than 512 objects it is ascending index order.
std::vector<ObjectType*> g_chains[kChainCount];
int32_t g_objectCount = 0;
int32_t g_internalIndex = -1;
bool g_anyManaged = false;

std::vector<ObjectType*>& ChainOf(int32_t index) {
    return g_chains[uint32_t(index) & (kChainCount - 1)];
}

// A hash of 0 marks an empty slot, so the one key in 2^31 whose hash works
// out to 0 is moved to 1 rather than being stored as an empty slot and lost.
uint32_t NonZero(uint32_t hash) {
    return hash != 0 ? hash : 1;
}

}  // namespace

uint32_t EventKeyHash(uint64_t key) {
    const uint64_t product = key * 0x9E3779B97F4A7C55ull;
    return NonZero((uint32_t(product >> 32) + 1u) & 0x7FFFFFFFu);
}

uint32_t ObjectIndexHash(int32_t index) {
    return NonZero((1u + uint32_t(index) * 0x9E3779B1u) & 0x7FFFFFFFu);
}

SLinkedList::Node* SLinkedList::Append(CInstance* item) {
    auto* node = new Node{nullptr, tail_, item, this, nullptr};
    if (tail_ != nullptr) {
        tail_->next = node;
    } else {
        head_ = node;
    }
    tail_ = node;
    ++count_;
    return node;
}

void SLinkedList::Erase(Node* node) {
    if (node->previous != nullptr) {
        node->previous->next = node->next;
    } else {
        head_ = node->next;
    }
    if (node->next != nullptr) {
        node->next->previous = node->previous;
    } else {
        tail_ = node->previous;
    }
    delete node;
    --count_;
}

void SLinkedList::Clear() {
    // Each instance listed here leaves all its lists, so that none keeps a
    // node of a list that goes.
    while (head_ != nullptr) Object_UnlistInstance(head_->item);
}

ObjectType::ObjectType() = default;

ObjectType::~ObjectType() {
    Clear();
}

void ObjectType::Clear() {
    // Instances still bound to this type lose their binding rather than
    // pointing at a freed record.
    auto forget = [this](CInstance* instance) {
        if (instance->objectType == this) instance->objectType = nullptr;
        if (instance->previousObjectType == this) instance->previousObjectType = nullptr;
    };
    for (SLinkedList::Node* node = ownInstances.Head(); node != nullptr; node = node->next)
        forget(node->item);
    // A changed instance is bound to its new type before it joins its lists.
    for (CInstance* instance : Instance_PendingObjectChanges()) forget(instance);
    name.clear();
    hasName = false;
    parent = nullptr;
    children.Clear();
    events.Clear();
    physics = ObjectPhysics{};
    ownInstances.Clear();
    instancesWithDescendants.Clear();
    flags = OBJECT_FLAG_VISIBLE;
    spriteIndex = -1;
    depth = 0;
    parentIndex = -1;
    maskIndex = -1;
}

CEvent* ObjectType::FindEvent(int32_t type, int32_t subEvent) const {
    CEvent* const* found = events.Find(EventKey(type, subEvent));
    return found != nullptr ? *found : nullptr;
}

bool ObjectType::HasAncestor(int32_t ancestor) const {
    // The walk follows the linked parents: a stored parent index that named
    // no loaded object, or that linking refused because it closed a cycle,
    // ends it. The step bound keeps a damaged tree from hanging the caller.
    int32_t steps = OBJECT_INDEX_LIMIT;
    for (const ObjectType* up = parent; up != nullptr && steps-- > 0; up = up->parent) {
        if (up->index == ancestor) return true;
    }
    return false;
}

void ObjectType::AddInstance(CInstance* instance) {
    if (const SLinkedList::Node* listed = instance->objectListNodes) {
        if (listed->list == &ownInstances) return;
        Object_UnlistInstance(instance);
    }
    SLinkedList::Node* own = ownInstances.Append(instance);
    SLinkedList::Node** link = &own->nextOfItem;
    for (ObjectType* at = this; at != nullptr; at = at->parent) {
        *link = at->instancesWithDescendants.Append(instance);
        link = &(*link)->nextOfItem;
    }
    instance->objectListNodes = own;
}

void Object_UnlistInstance(CInstance* instance) {
    for (SLinkedList::Node* node = instance->objectListNodes; node != nullptr;) {
        SLinkedList::Node* next = node->nextOfItem;
        node->list->Erase(node);
        node = next;
    }
    instance->objectListNodes = nullptr;
}

void ObjectType::MarkCollisionChecked() {
    if ((flags & (OBJECT_FLAG_COLLIDES | OBJECT_FLAG_COLLISION_CHECKED)) != 0) return;
    flags |= OBJECT_FLAG_COLLISION_CHECKED;
    children.ForEach([](int32_t, ObjectType* child) { child->MarkCollisionChecked(); });
}

void Object_InitTable() {
    Object_FreeAll();
    Instance_InstallBindingHooks();
    Object_InstallWithSources();
}

void Object_Insert(int32_t index, ObjectType* object) {
    std::vector<ObjectType*>& chain = ChainOf(index);
    for (ObjectType*& slot : chain) {
        if (slot->index != index) continue;
        delete slot;
        object->index = index;
        slot = object;
        return;
    }
    object->index = index;
    chain.push_back(object);
}

void Object_AddInternal(int32_t index) {
    auto* internal = new ObjectType();
    char name[64];
    std::snprintf(name, sizeof name, "%s%d", OBJECT_INTERNAL_PREFIX, index);
    internal->name = name;
    internal->hasName = true;
    Object_Insert(index, internal);
    g_internalIndex = index;
    g_objectCount = index + 1;
}

int32_t Object_Count() {
    return g_objectCount;
}

int32_t Object_InternalIndex() {
    return g_internalIndex;
}

ObjectType* ObjectType_Find(int32_t index) {
    if (index < 0) return nullptr;
    for (ObjectType* object : ChainOf(index)) {
        if (object->index == index) return object;
    }
    return nullptr;
}

bool Object_Exists(int32_t index) {
    return ObjectType_Find(index) != nullptr;
}

const char* Object_GetName(int32_t index) {
    const ObjectType* object = ObjectType_Find(index);
    if (object == nullptr) return "<undefined>";
    return object->hasName ? object->name.c_str() : nullptr;
}

int32_t Object_FindByName(const char* text) {
    if (text == nullptr) return -1;
    for (const std::vector<ObjectType*>& chain : g_chains) {
        for (const ObjectType* object : chain) {
            if (object->hasName && object->name == text) return object->index;
        }
    }
    return -1;
}

void Object_ListIndices(std::vector<int32_t>* out) {
    for (const std::vector<ObjectType*>& chain : g_chains) {
        for (const ObjectType* object : chain) {
            if (!object->hasName) continue;
            if (object->name.compare(0, std::strlen(OBJECT_INTERNAL_PREFIX),
                                     OBJECT_INTERNAL_PREFIX) == 0)
                continue;
            out->push_back(object->index);
        }
    }
}

void Object_ForEach(void (*f)(ObjectType* object, void* user), void* user) {
    for (const std::vector<ObjectType*>& chain : g_chains) {
        for (ObjectType* object : chain) f(object, user);
    }
}

std::vector<ObjectType*> Object_All() {
    std::vector<ObjectType*> out;
    for (const std::vector<ObjectType*>& chain : g_chains)
        out.insert(out.end(), chain.begin(), chain.end());
    return out;
}

bool Object_Prepare() {
    return true;
}

void Object_FreeAll() {
    if (ObjectType* internal = ObjectType_Find(g_internalIndex)) {
        std::vector<ObjectType*>& chain = ChainOf(g_internalIndex);
        for (auto it = chain.begin(); it != chain.end(); ++it) {
            if (*it == internal) {
                chain.erase(it);
                break;
            }
        }
        delete internal;
    }
    g_internalIndex = -1;
    g_objectCount = 0;
    for (std::vector<ObjectType*>& chain : g_chains) {
        for (ObjectType* object : chain) delete object;
        chain.clear();
    }
    g_anyManaged = false;
    // The event records outlive every object that shares them; they go last.
    CEvent_FreeLoaded();
}

bool Object_AnyManaged() {
    return g_anyManaged;
}

void Object_SetAnyManaged(bool managed) {
    g_anyManaged = managed;
}
