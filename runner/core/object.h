// Script objects: the ZQObjectBase record shared by plain structs, method
// values, array owners, weak references, instances and the proxies of engine
// objects; member storage by slot id with lookup along the prototype chain;
// the member-setting API through which the runner builds the structs it hands
// to scripts; allocation through per-kind pools. Main thread only, except
// where the collector's thread releases dead objects handed to it.
#pragma once

#include <cstdint>

#include "runner/core/rvalue.h"
#include "runner/core/value_hooks.h"
#include "runner/core/var_map.h"

struct CWeakRef;
struct DecrefQueue;

// Object kinds beyond the three the value layer names (value_hooks.h).
constexpr int32_t OBJECT_KIND_SCRIPT_ACCESSOR = 2;
constexpr int32_t OBJECT_KIND_PROPERTY = 4;   // native accessor property
constexpr int32_t OBJECT_KIND_ARRAY = 5;      // GCArrayThing
constexpr int32_t OBJECT_KIND_WEAK_REF = 6;
constexpr int32_t OBJECT_KIND_CONTAINER = 7;  // GCObjectContainer and engine proxies
constexpr int32_t OBJECT_KIND_SEQUENCE_FIRST = 8;   // sequence and animation-curve classes: 8 to 18
constexpr int32_t OBJECT_KIND_SEQUENCE_LAST = 18;
constexpr int32_t OBJECT_KIND_NINE_SLICE = 20;
constexpr int32_t OBJECT_KIND_FILTER_HOST = 21;
constexpr int32_t OBJECT_KIND_EFFECT_INSTANCE = 22;
constexpr int32_t OBJECT_KIND_SKELETON_SKIN = 23;
constexpr int32_t OBJECT_KIND_AUDIO_BUS = 26;
constexpr int32_t OBJECT_KIND_AUDIO_EFFECT = 27;
constexpr int32_t OBJECT_KIND_ZIP_FILE = 28;
constexpr int32_t OBJECT_KIND_NATIVE_PROTOTYPE = 29;
// Number of per-kind pools (kinds 0 to 29).
constexpr int32_t OBJECT_KIND_POOLS = 30;

// Bits of ZQObjectBase::flags.
constexpr int32_t OBJECT_FLAG_EXTENSIBLE = 0x1;
constexpr int32_t OBJECT_FLAG_DISPOSED = 0x2;     // the dispose method ran
constexpr int32_t OBJECT_FLAG_CONSTRUCTOR = 0x4;
constexpr int32_t OBJECT_FLAG_GREY = 0x10;        // on the collector's mark list
constexpr int32_t OBJECT_FLAG_REMEMBERED = 0x20;
constexpr int32_t OBJECT_FLAG_REMEMBERED_MANY = 0x40;

// Property hooks of the script-object semantics; null until that layer sets them.
using ObjectGetOwnPropertyHook = void (*)(ZQObjectBase* object, RValue* out, const char* name);
using ObjectDeletePropertyHook = void (*)(ZQObjectBase* object, RValue* out, const char* name, bool strict);
using ObjectDefineOwnPropertyHook = int32_t (*)(ZQObjectBase* object, const char* name, RValue* descriptor,
                                                bool throwOnFailure);

// Abstract root of every script object and instance.
struct CInstanceBase {
    virtual ~CInstanceBase() = default;
    // The member cell of a slot, searching the prototype chain, made when missing.
    virtual RValue* GetVariableRef(int32_t slot) = 0;
    // The object's own member cell of a slot, made when missing.
    virtual RValue* GetOwnVariableRef(int32_t slot) = 0;
};

// The script object. Construct through ZQObjectBase_Alloc or a subclass
// constructor, which register it with the collector; never on the stack.
// Engine classes of other areas (proxies, sequence and curve objects, filter
// and effect structs, ...) derive from it: the constructor sets objectKind
// and calls GC_RegisterObject; Mark is overridden to grey what the object
// holds (after the base Mark answered true); Free and FreeDeferred release
// it and delete the object, FreeDeferred without touching main-thread state.
struct ZQObjectBase : CInstanceBase {
    // Clears every field (flags 1, slot -1, kind 0); does not register.
    ZQObjectBase(int32_t capacityHint, int32_t defaultMemberKind);
    // Leaves the slot table when still registered, releases every member,
    // frees the member map and the weak-reference list (the weak references
    // themselves are not touched).
    ~ZQObjectBase() override;
    ZQObjectBase(const ZQObjectBase&) = delete;
    ZQObjectBase& operator=(const ZQObjectBase&) = delete;

    RValue* GetVariableRef(int32_t slot) override;
    RValue* GetOwnVariableRef(int32_t slot) override;
    // Collector: stamps the object, sets its live bit and greys what it
    // references. True when this call marked it.
    virtual bool Mark(uint32_t* liveBits, int32_t bitCount);
    // Collector: stamps the object and sets its live bit only.
    virtual bool MarkSelf(uint32_t* liveBits, int32_t bitCount);
    // Collector: MarkSelf on the prototype and on every struct member's object.
    virtual void MarkShallow(uint32_t* liveBits, int32_t bitCount);
    // Releases members and weak references and clears the prototype; with
    // keepSmallMap a map of capacity 8 stays, empty. Subclasses delete themselves.
    virtual void Free(bool keepSmallMap);
    // As Free without the weak-reference step, for the collector's thread:
    // string and array members wait on the queue for the main thread.
    virtual void FreeDeferred(bool keepSmallMap, DecrefQueue* queue);
    // Empties every weak reference that targets this object.
    virtual void ClearWeakRefs();
    // The own "@@Dispose@@" member when it holds a struct, while the game runs.
    virtual RValue* GetDisposeMember();

    // The virtual member lookups as compiled code calls them.
    static RValue* CallGetVariableRef(ZQObjectBase* object, int32_t slot);
    static RValue* CallGetOwnVariableRef(ZQObjectBase* object, int32_t slot);
    // The own member of a slot, or null; never creates.
    RValue* FindMember(int32_t slot) const;
    // Member access by name (slot ids from the installed name lookup).
    RValue* GetOrCreateMemberByName(const char* name);
    RValue* FindMemberByName(const char* name) const;
    // True when the own member exists and is not unset.
    bool HasMemberByName(const char* name) const;
    // True when the object or its prototype chain has the variable (see
    // HasVariableById); instances ask the installed instance lookup.
    bool HasVariable(const char* name);
    bool HasVariableById(int32_t slot);

    // Member-setting API: each returns the member cell, or null without doing
    // anything when the object is not extensible. The old payload is
    // released and the cell's flags become the property flags.
    RValue* AddRValue(int32_t slot, const RValue* value, uint32_t flags);
    RValue* AddReal(int32_t slot, double value, uint32_t flags);
    RValue* AddInt(int32_t slot, int32_t value, uint32_t flags);
    RValue* AddBool(int32_t slot, bool value, uint32_t flags);
    RValue* AddInt64(int32_t slot, int64_t value, uint32_t flags);
    RValue* AddString(int32_t slot, const char* text, uint32_t flags);
    RValue* AddObject(int32_t slot, ZQObjectBase* object, uint32_t flags);
    // A ref value; payload as made by RValue_MakeRef.
    RValue* AddRef(int32_t slot, int64_t payload, uint32_t flags);
    RValue* AddRValueByName(const char* name, const RValue* value, uint32_t flags);
    RValue* AddRealByName(const char* name, double value, uint32_t flags);
    RValue* AddIntByName(const char* name, int32_t value, uint32_t flags);
    RValue* AddBoolByName(const char* name, bool value, uint32_t flags);
    RValue* AddInt64ByName(const char* name, int64_t value, uint32_t flags);
    RValue* AddStringByName(const char* name, const char* text, uint32_t flags);
    RValue* AddObjectByName(const char* name, ZQObjectBase* object, uint32_t flags);
    RValue* AddRefByName(const char* name, int64_t payload, uint32_t flags);
    RValue* AddPointerByName(const char* name, void* pointer, uint32_t flags);

    // True when members may be added.
    bool IsExtensible() const { return (flags & OBJECT_FLAG_EXTENSIBLE) != 0; }
    // Appends a weak reference to this object's list; write barrier included.
    void AddWeakRef(CWeakRef* weakRef);
    // Takes a weak reference out of the list (swap with the last); absent: nothing.
    void RemoveWeakRef(CWeakRef* weakRef);
    // The collector's release of a dead object on the main thread: method
    // objects are deleted; plain structs and accessors go to their kind pool;
    // every other kind is freed and deleted.
    void ReleaseToPool(bool keepSmallMap);

    VarMap* members = nullptr;          // null until the first member
    ZQObjectBase* nextFree = nullptr;   // kind-pool links while pooled
    ZQObjectBase* prevFree = nullptr;
    ZQObjectBase* prototype = nullptr;  // next object of the prototype chain
    const char* className = nullptr;    // constant text, not owned
    ObjectGetOwnPropertyHook getOwnProperty = nullptr;
    ObjectDeletePropertyHook deleteProperty = nullptr;
    ObjectDefineOwnPropertyHook defineOwnProperty = nullptr;
    CWeakRef** weakRefs = nullptr;      // weak references targeting this object
    uint32_t weakRefCount = 0;
    int32_t capacityHint;
    int32_t flags = OBJECT_FLAG_EXTENSIBLE;
    int32_t largestCapacityHint;
    uint32_t markStamp = 0;             // collection number of the last mark
    int32_t generation = 0;             // 0 to 4
    uint32_t birthStamp;                // collection number at birth or reuse
    int32_t slot = -1;                  // GCSlotTable index; -1 unregistered
    int32_t objectKind = 0;
    int32_t defaultMemberKind;          // kind of cells made on demand
    int32_t mapCreatedMarker = 0;

protected:
    // Releases every member (cells to the queue's chain or the recycled
    // list) and frees or empties the map as Free describes.
    void ReleaseMembers(bool keepSmallMap, DecrefQueue* queue);
    // FreeDeferred's member release: strings and arrays wait on the queue.
    void ReleaseMembersDeferred(bool keepSmallMap, DecrefQueue* queue);
    // Greys the prototype, the objects behind the members and the weak references.
    void MarkReferences();

private:
    friend RValue* ZQObjectBase_GetOrCreateMember(ZQObjectBase* object, int32_t slot);
    RValue* NewMember(int32_t slot);
    // The member cell of a write through the member-setting API (null when
    // not extensible); its old payload released.
    RValue* PrepareMember(int32_t slot);
};

// The own member of a slot, made (of the default member kind) when missing;
// the runner's own member writes use it.
RValue* ZQObjectBase_GetOrCreateMember(ZQObjectBase* object, int32_t slot);
// A registered object of a kind: from the kind's pool when it has one, else a
// new plain object; its generation is the current allocation generation.
ZQObjectBase* ZQObjectBase_Alloc(int32_t capacityHint, int32_t defaultMemberKind, int32_t objectKind);
// Deletes every pooled object of every kind (runner reset). Collector thread idle.
void ObjectPool_FreeAll();
// Number of objects waiting in a kind's pool.
int32_t ObjectPool_Count(int32_t objectKind);
// Pushes a released object on the front of its kind's pool. Main thread.
void ObjectPool_Push(ZQObjectBase* object);
// Splices a list of count pooled objects (linked by nextFree/prevFree) in
// front of a kind's pool. Main thread.
void ObjectPool_Splice(int32_t objectKind, ZQObjectBase* head, ZQObjectBase* tail, int32_t count);
// True for the kinds that are recycled instead of deleted (0, 2 and 4).
inline bool ObjectPool_IsPooledKind(int32_t kind) {
    return kind == OBJECT_KIND_STRUCT || kind == OBJECT_KIND_SCRIPT_ACCESSOR || kind == OBJECT_KIND_PROPERTY;
}

// Releases a member's value, leaves it undefined and hands the cell back: to
// the queue's chain when one is given, else to the recycled list.
void Object_ReleaseMemberCell(RValue* cell, DecrefQueue* queue);

// The member capacity hint of the runtime's own objects (the game data's
// instance-variable count); 0 until the code layer sets it.
void Object_SetDefaultCapacity(int32_t capacity);
int32_t Object_DefaultCapacity();

// Name lookups the object layer needs from the variable-name tables above
// it; the code layer installs them. Without them no name has a slot.
struct ObjectNameHooks {
    // Slot id of a name, adding a member slot when it has none (-1 for none).
    int32_t (*findOrAddName)(const char* name);
    // Slot id of a name (built-in variable index or member slot), never adding.
    int32_t (*findName)(const char* name);
    // Member slot of a name from the member-name map only, or -1.
    int32_t (*findMemberName)(const char* name);
    // For an instance: whether reading the slot gives a value that is not unset.
    bool (*instanceHasVariable)(ZQObjectBase* instance, int32_t slot);
};
// Installs the lookups (copied); null removes them. Main thread.
void Object_SetNameHooks(const ObjectNameHooks* hooks);
const ObjectNameHooks& Object_NameHooks();
