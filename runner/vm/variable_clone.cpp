// variable_clone: deep copies of values with a memo of what was already
// cloned, the rebinding of cloned methods, and the member copy of instance
// copying.
#include "runner/vm/variable_clone.h"

#include <algorithm>

#include "runner/core/arguments.h"
#include "runner/core/gc.h"
#include "runner/core/instance.h"
#include "runner/core/object.h"
#include "runner/core/object_hash_set.h"
#include "runner/core/object_kinds.h"
#include "runner/core/object_slots.h"
#include "runner/core/scoped_value.h"
#include "runner/core/value_array.h"
#include "runner/core/value_ops.h"
#include "runner/vm/builtin_variables.h"
#include "runner/vm/console.h"
#include "runner/vm/script_object.h"
#include "runner/vm/variable_access.h"
#include "runner/vm/vm_error.h"

namespace {

// Copies script values deeply, then repairs the methods inside the copy. variable_clone asks the
// memo first and passes arrays and objects to CloneArray and CloneObject, which call it again for
// their contents. The memo maps source values to clones, which keeps shared and cyclic structure,
// while oldToNew maps source objects and array owners to the new ones. F_VariableClone and
// Struct_CopyMembers open a CloneSession, copy, empty the memo and run Fixup_Scriptrefs last,
// because a method's bound struct may be cloned only after the method itself.
constexpr size_t kMemoBuckets = 8;

// The memo used outside any top-level clone (a direct call of variable_clone).
CloneMemo g_baseMemo;
// Points at the memo of the innermost session. Sessions must end in the reverse order of their
// start, as each puts back the pointer it found.
CloneMemo* g_currentMemo = &g_baseMemo;

// One top-level clone: its own memo (so that a clone started from a setter
// run by another clone cannot empty the outer one's memo) and its two sets.
class CloneSession {
public:
    CloneSession() : saved_(g_currentMemo) {
        g_currentMemo = &memo_;
        oldToNew.Init();
        visited.Init();
    }
    ~CloneSession() {
        memo_.Clear();
        // Put back before memo_ goes away with the session, so the global does not point at a dead
        // object.
        g_currentMemo = saved_;
        oldToNew.Destroy();
        visited.Destroy();
    }
    // A copy would destroy the two sets a second time and restore the memo pointer twice.
    CloneSession(const CloneSession&) = delete;
    CloneSession& operator=(const CloneSession&) = delete;
    // Empties the memo once the copy is made, before the rebinding.
    void ForgetValues() { memo_.Clear(); }

    // Keys are source objects and array owners, values the objects made for them; the rebinding
    // looks up bound structs here.
    ObjectHashSet oldToNew{};
    // Used as a plain set, with each object stored under itself, to stop the rebinding walk on
    // cycles.
    ObjectHashSet visited{};

private:
    CloneMemo memo_;
    CloneMemo* saved_;
};

// The owner a new object is recorded against: the top of the owner stack,
// else the global object, as array writes do.
ZQObjectBase* BarrierOwner() {
    ZQObjectBase* owner = OwnerStack_Top();
    return owner ? owner : GC_GlobalObject();
}

void BarrierToValue(ZQObjectBase* owner, const RValue* value) {
    uint32_t kind = RValue_Kind(value);
    if (kind == VALUE_OBJECT && value->obj) GC_WriteBarrier(owner, value->obj);
    // For an array the barrier gets its owner object, which stands for the array towards the
    // collector.
    if (kind == VALUE_ARRAY && value->arr) GC_WriteBarrier(owner, value->arr->owner);
}

bool IsInstance(const ZQObjectBase* object) {
    return object && object->objectKind == OBJECT_KIND_INSTANCE;
}

// The slots of the members that hold a value, taken before any member is
// cloned: a setter run by the copy may change the map.
std::vector<int32_t> SetMemberSlots(const ZQObjectBase* object) { return Object_MemberSlots(object); }

// Makes a new plain script struct: extensible, with the standard property hooks.
ZQObjectBase* NewPlainStruct() {
    ZQObjectBase* object = ZQObjectBase_Alloc(0, int32_t(VALUE_UNSET), OBJECT_KIND_STRUCT);
    object->flags |= OBJECT_FLAG_EXTENSIBLE;
    // A default only: CloneObject replaces it with the source's class name.
    object->className = "Object";
    object->getOwnProperty = Object_GetOwnProperty;
    object->defineOwnProperty = Object_DefineOwnProperty;
    object->deleteProperty = Object_DeleteProperty;
    return object;
}

// A new method object doing what the source does, bound and scoped the same.
CScriptRef* CopyMethod(const CScriptRef* source) {
    auto* copy = new CScriptRef();
    // Only the constructor flag is taken over; the other flags stay as the new object was created.
    copy->flags |= source->flags & OBJECT_FLAG_CONSTRUCTOR;
    copy->getOwnProperty = source->getOwnProperty;
    copy->defineOwnProperty = source->defineOwnProperty;
    copy->deleteProperty = source->deleteProperty;
    copy->script = source->script;
    copy->builtin = source->builtin;
    copy->builtinArgc = source->builtinArgc;
    copy->compiled = source->compiled;
    // Scope and bound self hold structs, which are not counted.
    copy->scope = source->scope;
    copy->boundSelf = source->boundSelf;
    // The static struct is shared with the source method, not cloned.
    copy->staticStruct = source->staticStruct;
    copy->hasInstanceHook = source->hasInstanceHook;
    copy->constructHook = source->constructHook;
    copy->name = source->name;
    // Each object the copy now points at gets a barrier from the copy. A further object field
    // added to this function would need one too.
    BarrierToValue(copy, &copy->scope);
    BarrierToValue(copy, &copy->boundSelf);
    GC_WriteBarrier(copy, copy->staticStruct);
    return copy;
}

void CloneArray(RValue* result, CInstance* self, CInstance* other, const RValue* source,
                int32_t depth, ObjectHashSet* oldToNew) {
    ValueArray* record = ValueArray_Create();
    record->ownerToken = Array_CurrentOwnerToken;
    RValue_Free(result);
    result->arr = record;
    result->flags = 0;
    result->kind = VALUE_ARRAY;
    GC_WriteBarrier(BarrierOwner(), record->owner);
    // Remembered before the elements are visited: an array that contains itself then finds this
    // entry instead of recursing without end. For a with a[0] = a, the clone b gets b[0] = b.
    CloneMemo_Current().Insert(source, result);
    ValueArray* from = source->arr;
    if (!from) return;
    oldToNew->Insert(from->owner, record->owner);
    // From the last element: the first store sizes the new array once.
    for (int32_t i = from->length - 1; i >= 0; --i) {
        // The source may be changed by a setter run during the copy.
        if (i >= from->length) continue;
        ScopedValue element;
        // The element is held by a copy of its own, since code run during the nested clone may
        // change or shrink the source array.
        RValue_CopyConstruct(&element.value, &from->items[i]);
        ScopedValue copy;
        // One level is used up per container. With depth 0 the elements get -1 and are assigned as
        // they are; with depth 1 the containers directly inside are made new as well.
        variable_clone(&copy.value, self, other, &element.value, depth - 1, oldToNew);
        Array_SetElementNoCopy(result, &copy.value, self, i);
    }
}

void CloneObject(RValue* result, CInstance* self, CInstance* other, const RValue* source,
                 int32_t depth, ObjectHashSet* oldToNew) {
    ZQObjectBase* from = source->obj;
    if (!from) {
        VM_RaiseError(
            "variable_clone(): Trying to clone variable of object type but object pointer is null");
        return;
    }
    ZQObjectBase* made = nullptr;
    switch (from->objectKind) {
        case OBJECT_KIND_STRUCT:
            made = NewPlainStruct();
            break;
        case OBJECT_KIND_METHOD:
            made = CopyMethod(static_cast<const CScriptRef*>(from));
            break;
        case OBJECT_KIND_NATIVE_PROTOTYPE:
            VM_RaiseError("variable_clone(): Unable to clone a static structure");
            // Result keeps its earlier value on this path, and nothing is recorded.
            return;
        default:
            g_pOutputConsole->Output(
                "variable_clone(): Trying to clone unsupported object type - object will only be "
                "shallow copied\n");
            // Result then refers to the same object as the source. It is not entered in oldToNew,
            // so the rebinding will not treat it as part of the copy.
            RValue_Assign(result, source);
            return;
    }
    made->className = from->className;
    // The prototype is shared, so inherited members remain those of the source.
    made->prototype = from->prototype;
    GC_WriteBarrier(made, made->prototype);
    RValue_Free(result);
    result->flags = 0;
    RValue_InitObject(result, made);
    GC_WriteBarrier(BarrierOwner(), made);
    // Both records must exist before the member loop: the memo ends cycles through this object,
    // and oldToNew lets a method bound to the source find its new struct.
    CloneMemo_Current().Insert(source, result);
    oldToNew->Insert(from, made);
    for (int32_t slot : SetMemberSlots(from)) {
        // The slot list was taken earlier, so a member may have gone since and has to be looked up
        // again.
        RValue* cell = from->FindMember(slot);
        if (!cell || RValue_Kind(cell) == VALUE_UNSET) continue;
        ScopedValue member;
        RValue_CopyConstruct(&member.value, cell);
        ScopedValue copy;
        variable_clone(&copy.value, self, other, &member.value, depth - 1, oldToNew);
        // Uses the normal write, so a property accessor on the shared prototype receives the value
        // through its setter.
        Variable_SetOnObject(made, slot, ARRAY_NO_INDEX, &copy.value);
    }
}

// The walk of the rebinding, with the set of the objects the clone made.
struct FixupWalk {
    ObjectHashSet* oldToNew;
    ObjectHashSet* visited;
    ObjectHashSet made;

    // Rebinds a method found inside a container and does not descend into it; any other value goes
    // on to Value with one level less.
    void Element(RValue* element, int32_t depth) {
        if (RValue_Kind(element) == VALUE_OBJECT && element->obj &&
            element->obj->objectKind == OBJECT_KIND_METHOD) {
            auto* method = static_cast<CScriptRef*>(element->obj);
            visited->Insert(method, method);
            // A method the clone did not make is still shared with the source, and rebinding it
            // would change the source as well.
            if (!made.Find(method)) return;
            RValue& bound = method->boundSelf;
            if (RValue_Kind(&bound) != VALUE_OBJECT || !bound.obj) return;
            // If struct s has a method bound to s and was cloned to t, the copied method still
            // points at s until the entry s to t moves it. A bound struct outside the clone has no
            // entry and stays.
            if (const ObjectHashSetEntry* entry = oldToNew->Find(bound.obj))
                bound.obj = entry->value;
            GC_WriteBarrier(method, bound.obj);
            return;
        }
        Value(element, depth - 1);
    }

    // A method given as the top value comes in here rather than through Element, so its own
    // binding is kept and only its members are walked.
    void Value(RValue* value, int32_t depth) {
        if (depth <= 0) return;
        uint32_t kind = RValue_Kind(value);
        if (kind == VALUE_ARRAY) {
            ValueArray* record = value->arr;
            if (!record || !record->owner) {
                VM_RaiseError("Fixup_Scriptrefs: NULL array pointer");
                return;
            }
            if (visited->Find(record->owner)) return;
            // Marked before descending, so a container that leads back to itself is not entered
            // twice.
            visited->Insert(record->owner, record->owner);
            if (!made.Find(record->owner)) return;
            for (int32_t i = record->length - 1; i >= 0; --i) {
                if (i < record->length) Element(&record->items[i], depth);
            }
        } else if (kind == VALUE_OBJECT) {
            ZQObjectBase* object = value->obj;
            if (!object) {
                VM_RaiseError("Fixup_Scriptrefs: NULL object pointer");
                return;
            }
            if (visited->Find(object)) return;
            visited->Insert(object, object);
            // An object that was only assigned still belongs to the source side, so its members
            // are left alone.
            if (!made.Find(object)) return;
            for (int32_t slot : SetMemberSlots(object)) {
                if (RValue* cell = object->FindMember(slot)) Element(cell, depth);
            }
        }
    }
};

}  // namespace

CloneMemo::CloneMemo() : buckets_(kMemoBuckets) {}

const RValue* CloneMemo::Find(const RValue* source) const {
    uint64_t hash = RValue_Hash(source);
    for (const Entry& entry : buckets_[hash % buckets_.size()]) {
        // The stored hash is compared first, which spares the full comparison for most entries
        // that merely share the bucket. The returned pointer leads into the bucket, so it must be
        // used before the next Insert or Clear.
        if (entry.hash == hash && RValue_Compare(&entry.source, source, Math_Epsilon, false) == 0)
            return &entry.clone;
    }
    return nullptr;
}

void CloneMemo::Insert(const RValue* source, const RValue* clone) {
    uint64_t hash = RValue_Hash(source);
    std::vector<Entry>& bucket = buckets_[hash % buckets_.size()];
    for (Entry& entry : bucket) {
        if (entry.hash == hash && RValue_Compare(&entry.source, source, Math_Epsilon, false) == 0) {
            // An equal source keeps one entry whose clone is replaced, so count_ does not rise and
            // Find has a single answer.
            entry.clone = *clone;
            return;
        }
    }
    bucket.push_back(Entry{hash, *source, *clone});
    ++count_;
    // With 8 buckets the ninth entry makes 9 > 8 and doubles them to 16, which keeps the average
    // at one entry per bucket or less.
    if (size_t(count_) > buckets_.size()) Grow();
}

void CloneMemo::Clear() {
    // Also undoes any growth, going back to the starting number of buckets.
    buckets_.assign(kMemoBuckets, {});
    count_ = 0;
}

void CloneMemo::Grow() {
    std::vector<std::vector<Entry>> grown(buckets_.size() * 2);
    for (std::vector<Entry>& bucket : buckets_) {
        // The kept hash is reused, so no value is hashed again: hash 13 moves from bucket 5 of 8
        // to bucket 13 of 16.
        for (Entry& entry : bucket) grown[entry.hash % grown.size()].push_back(entry);
    }
    buckets_.swap(grown);
}

CloneMemo& CloneMemo_Current() {
    return *g_currentMemo;
}

void variable_clone(RValue* result, CInstance* self, CInstance* other, const RValue* source,
                    int32_t depth, ObjectHashSet* oldToNew) {
    if (!source) return;
    uint32_t kind = RValue_Kind(source);
    if (kind == VALUE_ARRAY || kind == VALUE_OBJECT) {
        // Asked before the depth limit, so a container that was already cloned resolves to its
        // clone even where the depth has run out.
        if (const RValue* remembered = CloneMemo_Current().Find(source)) {
            RValue_Assign(result, remembered);
            return;
        }
    }
    if (depth < 0) {
        RValue_Assign(result, source);
        return;
    }
    switch (kind) {
        case VALUE_REAL:
        case VALUE_STRING:
        case VALUE_PTR:
        case VALUE_UNDEFINED:
        case VALUE_INT32:
        case VALUE_INT64:
        case VALUE_BOOL:
        case VALUE_REF:
            RValue_Assign(result, source);
            return;
        case VALUE_ARRAY:
            CloneArray(result, self, other, source, depth, oldToNew);
            return;
        case VALUE_OBJECT:
            CloneObject(result, self, other, source, depth, oldToNew);
            return;
        case VALUE_UNSET:
            VM_RaiseError("variable_clone :: argument is unset");
            return;
        default:
            // Vectors, accessors, null and iterators have no copy.
            return;
    }
}

void Fixup_Scriptrefs(RValue* value, int32_t depth, ObjectHashSet* oldToNew,
                      ObjectHashSet* visited) {
    // With depth 0 the contents were assigned rather than cloned, so there is no copied method to
    // rebind.
    if (depth <= 0) return;
    FixupWalk walk{oldToNew, visited, {}};
    walk.made.Init();
    for (int32_t i = 0; i < oldToNew->capacity; ++i) {
        const ObjectHashSetEntry& entry = oldToNew->entries[i];
        // Turns the table round: oldToNew is searched by source, while the walk has to ask whether
        // an object is one of the clones. Entries with hash 0 are passed over as empty.
        if (entry.hash != 0 && entry.value) walk.made.Insert(entry.value, entry.value);
    }
    struct SetGuard {
        ObjectHashSet* set;
        ~SetGuard() { set->Destroy(); }
    } guard{&walk.made};
    walk.Value(value, depth);
}

void Struct_CopyMembers(ZQObjectBase* destination, ZQObjectBase* source, int32_t depth,
                        RValue* (*allocator)()) {
    if (!destination || !source || !allocator) return;
    CloneSession session;
    // The destination takes the place of a clone of the source. This entry makes methods bound to
    // the source move to it, and also lets the walk enter it as a made object.
    session.oldToNew.Insert(source, destination);
    auto* self = static_cast<CInstance*>(destination);
    auto* other = static_cast<CInstance*>(source);
    for (int32_t slot : SetMemberSlots(source)) {
        RValue* cell = source->FindMember(slot);
        if (!cell || RValue_Kind(cell) == VALUE_UNSET) continue;
        // Taken before cloning, since variable_clone does not hand the member's property flags on
        // to the copy.
        uint32_t propertyFlags = cell->flags;
        ScopedValue member;
        RValue_CopyConstruct(&member.value, cell);
        ScopedValue copy;
        variable_clone(&copy.value, self, other, &member.value, depth, &session.oldToNew);
        // On an instance these slots must go through their setters instead of becoming member
        // cells. Slot 0 is left out by the test and is stored as a member.
        if (IsInstance(destination) && slot > 0 && slot < Variable_BuiltIn_FirstGlobal()) {
            Variable_SetOnObject(destination, slot, ARRAY_NO_INDEX, &copy.value);
            continue;
        }
        RValue* fresh = allocator();
        fresh->flags = propertyFlags;
        fresh->kind = copy.value.kind;
        fresh->v64 = copy.value.v64;
        // The clone's reference now belongs to the new cell.
        RValue_InitUndefined(&copy.value);
        if (!destination->members) {
            destination->members = VarMap_Create();
            destination->mapCreatedMarker = 0;
        }
        // The replaced member's value is released, not leaked.
        if (RValue* old = VarMap_Find(destination->members, slot)) {
            // Removed from the map before it is released, so the map does not hold a released
            // cell.
            VarMap_Remove(destination->members, slot);
            Object_ReleaseMemberCell(old, nullptr);
        }
        VarMap_Insert(destination->members, slot, fresh);
        BarrierToValue(destination, fresh);
    }
    session.ForgetValues();
    // A plain RValue, not a ScopedValue: it only borrows the destination for the walk and must not
    // release it.
    RValue target{};
    RValue_InitObject(&target, destination);
    Fixup_Scriptrefs(&target, depth, &session.oldToNew, &session.visited);
}

void Instance_RebindStructMethods(CInstance* instance, ZQObjectBase* source) {
    Struct_RebindMethodsInto(instance, source);
}

void Struct_RebindMethodsInto(ZQObjectBase* instance, ZQObjectBase* source) {
    if (instance == nullptr || source == nullptr) return;
    for (int32_t slot : SetMemberSlots(source)) {
        const RValue* cell = source->FindMember(slot);
        if (cell == nullptr) continue;
        const bool method = RValue_Kind(cell) == VALUE_OBJECT && cell->obj != nullptr &&
                            cell->obj->objectKind == OBJECT_KIND_METHOD;
        const RValue* bound = method ? &static_cast<const CScriptRef*>(cell->obj)->boundSelf : nullptr;
        // Only a method bound to the source itself is copied. Given x = 3, g bound to another
        // struct and f bound to the source, x and g are written as they are and f gets a copy
        // bound to the instance.
        if (bound == nullptr || RValue_Kind(bound) != VALUE_OBJECT || bound->obj != source) {
            Variable_SetOnObject(instance, slot, ARRAY_NO_INDEX, cell);
            continue;
        }
        CScriptRef* copy = CopyMethod(static_cast<const CScriptRef*>(cell->obj));
        RValue_InitObject(&copy->boundSelf, instance);
        // CopyMethod made its barrier for the old bound struct, so the new one needs its own.
        GC_WriteBarrier(copy, instance);
        RValue value{};
        RValue_InitObject(&value, copy);
        Variable_SetOnObject(instance, slot, ARRAY_NO_INDEX, &value);
    }
}

void F_VariableClone(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    // A negative depth is raised to 0, so the outermost array or struct is still made new; at -1
    // variable_clone would hand back the source itself.
    int32_t depth =
        argc > 1 ? std::max(0, Arg_GetInt32(args, argc, 1)) : VARIABLE_CLONE_DEFAULT_DEPTH;
    CloneSession session;
    variable_clone(&result, self, other, argc > 0 ? &args[0] : nullptr, depth, &session.oldToNew);
    session.ForgetValues();
    Fixup_Scriptrefs(&result, depth, &session.oldToNew, &session.visited);
}
