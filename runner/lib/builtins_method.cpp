// Script-facing method and weak-reference built-ins: method (with the cache
// that keeps one unbound method per function id), method_call over a range
// of an argument array, method_get_index and method_get_self, and
// weak_ref_create, weak_ref_alive and weak_ref_any_alive.
#include <algorithm>
#include <vector>

#include "runner/core/arguments.h"
#include "runner/core/gc.h"
#include "runner/core/instance.h"
#include "runner/core/object.h"
#include "runner/core/object_kinds.h"
#include "runner/core/reference.h"
#include "runner/core/value_convert.h"
#include "runner/core/value_hooks.h"
#include "runner/lib/builtin_table.h"
#include "runner/lib/builtins_type.h"
#include "runner/vm/code_interface.h"
#include "runner/vm/function_registry.h"
#include "runner/vm/script.h"
#include "runner/vm/script_object.h"
#include "runner/vm/vm_call.h"
#include "runner/vm/vm_error.h"

namespace {

// Open addressing with Robin Hood displacement. A hash of 0 marks an empty
// slot; a slot's probe distance is how far it sits from its home slot.
class MethodCacheTable {
public:
    // Walks from the home slot of the id, wrapping at the end of the table. The mask works because
    // the size is a power of two: 8 at first and only ever doubled.
    ZQObjectBase* Find(int32_t id) const {
        if (count_ == 0) return nullptr;
        const uint32_t hash = Hash(id);
        const uint32_t mask = static_cast<uint32_t>(slots_.size()) - 1;
        for (uint32_t distance = 0, at = hash & mask;; ++distance, at = (at + 1) & mask) {
            const Slot& slot = slots_[at];
            // Ends the search early. Place would have put the sought id ahead of a resident that
            // sits closer to its home, so meeting one proves the id absent. With ids 0 and 1 in
            // slots 1 and 2, a search for id 8 starts at slot 1, finds id 1 at distance 0 in slot
            // 2 and stops.
            if (slot.hash == 0 || Distance(slot.hash, at) < distance) return nullptr;
            if (slot.hash == hash && slot.id == id) return slot.method;
        }
    }

    // An id already present gets the new method and the count stays the same, so each id takes one
    // slot.
    void Insert(int32_t id, ZQObjectBase* method) {
        if (Slot* present = Locate(id)) {
            present->method = method;
            return;
        }
        const auto capacity = static_cast<double>(slots_.size());
        // Grows before the new entry is placed: a table of 8 takes five entries, and the sixth
        // doubles it, as 5 is above 4.8. Long probes lower the limit to 0.4. Some slot is
        // therefore always empty, which the endless loops of Find, Locate and Place rely on to
        // stop.
        if (count_ > 0.6 * capacity || (longestProbe_ > 16 && count_ > 0.4 * capacity)) Grow();
        Place(Slot{method, id, Hash(id)});
        ++count_;
    }

    // Returns to the initial size and drops the pointers only; the method objects themselves are
    // not touched.
    void Forget() {
        slots_.assign(kInitialCapacity, Slot{});
        count_ = 0;
        longestProbe_ = 0;
    }

    int32_t Count() const { return count_; }
    int32_t Capacity() const { return static_cast<int32_t>(slots_.size()); }

private:
    static constexpr size_t kInitialCapacity = 8;

    // Keeps the full hash, so that comparing, measuring distances and growing need no
    // recomputation. The method pointer is not owned.
    struct Slot {
        ZQObjectBase* method = nullptr;
        int32_t id = 0;
        uint32_t hash = 0;
    };

    static uint32_t Hash(int32_t id) {
        // Unsigned arithmetic lets the product wrap. The low bits step by one with the id: in a
        // table of 8, id 0 lands in slot 1, id 1 in slot 2, and id 8 in slot 1 again.
        const uint32_t hash = (1u - static_cast<uint32_t>(id) * 1640531535u) & 0x7FFFFFFFu;
        // 0 marks an empty slot, so an id that hashes to it takes 1.
        return hash != 0 ? hash : 1;
    }

    uint32_t Distance(uint32_t hash, uint32_t at) const {
        const uint32_t mask = static_cast<uint32_t>(slots_.size()) - 1;
        // The mask also handles probes that wrapped past the end: in a table of 8, an entry with
        // home slot 6 found in slot 1 gives (1 - 6) & 7 = 3.
        return (at - (hash & mask)) & mask;
    }

    // Makes the same walk as Find but returns the slot for Insert to overwrite. The stop rule must
    // stay the same in both. The pointer holds only until the next Place, Grow or Forget.
    Slot* Locate(int32_t id) {
        if (count_ == 0) return nullptr;
        const uint32_t hash = Hash(id);
        const uint32_t mask = static_cast<uint32_t>(slots_.size()) - 1;
        for (uint32_t distance = 0, at = hash & mask;; ++distance, at = (at + 1) & mask) {
            Slot& slot = slots_[at];
            if (slot.hash == 0 || Distance(slot.hash, at) < distance) return nullptr;
            if (slot.hash == hash && slot.id == id) return &slot;
        }
    }

    // Places an entry known to be absent, displacing richer ones.
    void Place(Slot entry) {
        const uint32_t mask = static_cast<uint32_t>(slots_.size()) - 1;
        uint32_t distance = 0;
        for (uint32_t at = entry.hash & mask;; at = (at + 1) & mask, ++distance) {
            Slot& slot = slots_[at];
            // The entry in hand may by now be a displaced one rather than the one passed in; the
            // walk ends only when the last one carried has found an empty slot.
            if (slot.hash == 0) {
                slot = entry;
                longestProbe_ = std::max(longestProbe_, distance);
                return;
            }
            const uint32_t resident = Distance(slot.hash, at);
            // The entry farther from home takes the slot and the resident is carried on. With ids
            // 0 and 1 in slots 1 and 2, placing id 8 passes slot 1, where both distances are 0,
            // then takes slot 2 at distance 1 from id 1, which moves to slot 3.
            if (resident < distance) {
                longestProbe_ = std::max(longestProbe_, distance);
                std::swap(slot, entry);
                // From here on the distance is that of the displaced entry, which is now looking
                // for its next slot.
                distance = resident;
            }
        }
    }

    void Grow() {
        std::vector<Slot> old(slots_.size() * 2);
        // After the swap the doubled table is in place, which Place needs because it takes its
        // mask from slots_, and old holds the entries to move.
        old.swap(slots_);
        longestProbe_ = 0;
        // Entries must be placed anew, since the wider mask moves home slots: id 8 goes from slot
        // 1 of 8 to slot 9 of 16. The count stays the same.
        for (const Slot& slot : old) {
            if (slot.hash != 0) Place(slot);
        }
    }

    std::vector<Slot> slots_ = std::vector<Slot>(kInitialCapacity);
    int32_t count_ = 0;
    uint32_t longestProbe_ = 0;
};

MethodCacheTable& Cache() {
    // Created on first use and never deleted, so the table stays usable while static objects are
    // being destroyed at exit.
    static MethodCacheTable* table = new MethodCacheTable();
    return *table;
}

// The object a method() context names: none for undefined and the id -16, a
// struct's object, or the instance an id resolves to like a with target.
// False after raising when an id finds no instance.
bool ResolveContext(const RValue* context, CInstance* self, CInstance* other, ZQObjectBase** object) {
    *object = nullptr;
    switch (RValue_Kind(context)) {
        case VALUE_UNDEFINED:
            return true;
        case VALUE_OBJECT:
            *object = context->obj;
            return true;
        default:
            break;
    }
    // A reference gives its index; any other kind left here is converted to a number and treated
    // as an instance id.
    const int32_t id = RValue_Kind(context) == VALUE_REF ? RValue_RefIndex(context) : RValue_ToInt32(context);
    if (id == -16) return true;
    // Yields a single instance, so an id that matches several binds to the first one only.
    CInstance* instance = Instance_FirstOfTarget(id, self, other);
    if (instance == nullptr) {
        VM_RaiseError("Unable to find instance for id %d", id);
        return false;
    }
    *object = reinterpret_cast<ZQObjectBase*>(instance);
    return true;
}

// Does nothing when the value is no method or there is nothing to bind to, so callers need not
// test for either.
void Bind(const RValue* methodValue, ZQObjectBase* self) {
    CScriptRef* method = Method_Of(methodValue);
    if (method == nullptr || self == nullptr) return;
    method->boundSelf.flags = 0;
    RValue_InitObject(&method->boundSelf, self);
    // The method now refers to another object, which the collector has to be told about after the
    // store.
    GC_WriteBarrier(method, self);
}

// Binds a method made from a function id, or caches it when unbound.
void BindOrCache(RValue& result, int32_t id, ZQObjectBase* self) {
    if (Method_Of(&result) == nullptr) return;
    if (self != nullptr) {
        Bind(&result, self);
    } else {
        // Only unbound methods are cached. The cached object is handed to every later caller with
        // the same id, so a bound one would leak its self to all of them.
        MethodCache_Insert(id, result.obj);
    }
}

// Accepts a struct, or an instance named by id or reference. The new weak reference and its target
// are linked both ways before the result is set.
void F_WeakRefCreate(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    if (argc != 1) {
        VM_RaiseError("incorrect number of arguments to weak_ref_create");
        return;
    }
    ZQObjectBase* target = nullptr;
    if (RValue_Kind(&args[0]) == VALUE_OBJECT) {
        target = args[0].obj;
    } else if (RValue_Kind(&args[0]) != VALUE_UNDEFINED) {
        const int32_t id = RValue_Kind(&args[0]) == VALUE_REF ? RValue_RefIndex(&args[0]) : RValue_ToInt32(&args[0]);
        target = reinterpret_cast<ZQObjectBase*>(Instance_FirstOfTarget(id, self, other));
    }
    // Catches every way of finding no target: undefined, a null object and an id without an
    // instance.
    if (target == nullptr) {
        VM_RaiseError("invalid argument passed to weak_ref_create");
        return;
    }
    auto* weak = new CWeakRef();
    // The weak reference points at its target and the target lists the weak reference. A target
    // pointer of null is what the two alive checks read as dead.
    weak->SetTarget(target);
    target->AddWeakRef(weak);
    result.flags = 0;
    RValue_InitObject(&result, weak);
    // The new object is reported to the collector against the current owner, or against the global
    // object when the owner stack is empty.
    ZQObjectBase* owner = OwnerStack_Depth() > 0 ? OwnerStack_Top() : GC_GlobalObject();
    if (owner != nullptr) GC_WriteBarrier(owner, weak);
}

// Gives null for anything that is not a weak reference. The object kind must be checked before the
// cast, which tests nothing itself.
const CWeakRef* WeakRefOf(const RValue* value) {
    if (RValue_Kind(value) != VALUE_OBJECT || value->obj == nullptr ||
        Value_ObjectKind(value->obj) != OBJECT_KIND_WEAK_REF)
        return nullptr;
    return static_cast<const CWeakRef*>(value->obj);
}

void F_WeakRefAlive(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc != 1) {
        VM_RaiseError("incorrect number of arguments to weak_ref_alive");
        return;
    }
    // An argument that is not a weak reference raises nothing and leaves the result as the caller
    // set it.
    if (const CWeakRef* weak = WeakRefOf(&args[0])) RValue_InitBool(&result, weak->target != nullptr);
}

void F_WeakRefAnyAlive(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc < 1 || argc > 3) {
        VM_RaiseError("incorrect number of arguments to weak_ref_any_alive");
        return;
    }
    if (RValue_Kind(&args[0]) != VALUE_ARRAY) {
        VM_RaiseError("first argument to weak_ref_any_alive is not an array");
        return;
    }
    const ValueArray* record = args[0].arr;
    // An array without storage is accepted as long as its length is 0; it then ends at the start
    // test below.
    if (record == nullptr || (record->items == nullptr && record->length > 0)) {
        VM_RaiseError("array passed to weak_ref_any_alive is invalid");
        return;
    }
    // Held in 64 bits, so that adding two int32 arguments from a script can't overflow.
    const int64_t length = record->length;
    const int64_t first = argc > 1 ? Arg_GetInt32(args, argc, 1) : 0;
    const int64_t wanted = argc > 2 ? Arg_GetInt32(args, argc, 2) : length;
    const int64_t start = std::max<int64_t>(first, 0);
    if (start >= length) return;
    // A negative offset does not count from the end here; it cuts elements off the front of the
    // range. With length 5, offset -2 and count 4, the sum 2 is below 5 and the count becomes 2:
    // elements 0 and 1. With offset 3 and count 4 the sum passes the end, leaving 5 - 3 = 2.
    const int64_t count = wanted + first < length ? wanted + std::min<int64_t>(first, 0) : length - start;
    if (count <= 0) return;
    bool alive = false;
    for (int64_t i = start; i < start + count; ++i) {
        const CWeakRef* weak = WeakRefOf(&record->items[i]);
        // One element that is no weak reference leaves the result unset, even after a live one was
        // seen. That is why the loop runs on instead of stopping at the first live target.
        if (weak == nullptr) return;
        alive = alive || weak->target != nullptr;
    }
    RValue_InitBool(&result, alive);
}

const LibBuiltinEntry kWeakRefBuiltins[] = {
    {"weak_ref_create", 1, F_WeakRefCreate},
    {"weak_ref_alive", 1, F_WeakRefAlive},
    {"weak_ref_any_alive", -1, F_WeakRefAnyAlive},
};

}  // namespace

ZQObjectBase* MethodCache_Find(int32_t id) { return Cache().Find(id); }

// Replaces an earlier method of the same id in the table and also enters the object in the object
// container. MethodCache_Forget clears the table alone.
void MethodCache_Insert(int32_t id, ZQObjectBase* method) {
    Cache().Insert(id, method);
    ObjectContainer_Add(method);
}

void MethodCache_Size(int32_t* count, int32_t* capacity) {
    *count = Cache().Count();
    *capacity = Cache().Capacity();
}

void MethodCache_Forget() { Cache().Forget(); }

// Resolves the context first and then the function. A method value is made anew with the new
// context; an id is looked up in the cache, then among the built-ins, the scripts and the
// extension functions. An id that matches nothing leaves the result untouched.
void F_Method(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    ZQObjectBase* bindTo = nullptr;
    if (!ResolveContext(Arg_GetValue(args, argc, 0), self, other, &bindTo)) return;
    const RValue* function = Arg_GetValue(args, argc, 1);
    if (RValue_Kind(function) == VALUE_OBJECT) {
        const CScriptRef* method = Method_Of(function);
        if (method == nullptr) return;
        const CScript* script = method->script;
        // A method may carry only its compiled function; the script is then found through that.
        if (script == nullptr && method->compiled != nullptr)
            script = Script_FindByFunction(reinterpret_cast<CompiledFunction>(method->compiled));
        // Without a script function there is nothing to build a new method from, so the given one
        // is returned as it stands.
        if (script == nullptr || script->record == nullptr || script->record->function == nullptr) {
            RValue_CopyConstruct(&result, function);
            return;
        }
        // Makes a new method instead of changing the given one, which other variables may still
        // hold with its old binding.
        VM_MakeMethod(&result, reinterpret_cast<ScriptFunction>(script->record->function), bindTo);
        return;
    }
    const int32_t id = RValue_Kind(function) == VALUE_REF ? RValue_RefIndex(function) : RValue_ToInt32(function);
    // Only an unbound request may be answered from the cache, because the cached object is shared.
    if (bindTo == nullptr) {
        if (ZQObjectBase* cached = MethodCache_Find(id)) {
            result.flags = 0;
            RValue_InitObject(&result, cached);
            return;
        }
    }
    if (id == -1) return;
    if (id >= 0 && id < Function_Count()) {
        Method_FromFunctionIndex(&result, id);
        BindOrCache(result, id, bindTo);
        return;
    }
    if ((static_cast<uint32_t>(id) & 0x1000000u) != 0) return;
    // Ids from the script base up hold the script's index as an offset from that base; lower ones
    // that are not built-ins are looked up as code indices.
    const CScript* script =
        id >= FUNCTION_ID_SCRIPT_BASE ? Script_GetByIndex(id - FUNCTION_ID_SCRIPT_BASE) : Script_FindByCodeIndex(id);
    if (script != nullptr) {
        if (script->record == nullptr || script->record->function == nullptr) return;
        VM_MakeMethod(&result, reinterpret_cast<ScriptFunction>(script->record->function), bindTo);
        // Later unbound requests for this id then get this same object.
        if (bindTo == nullptr) MethodCache_Insert(id, result.obj);
        return;
    }
    // Reached only by ids for which no script was found.
    if (id > FUNCTION_ID_EXTENSION_BASE) {
        Method_FromFunctionIndex(&result, id);
        BindOrCache(result, id, bindTo);
    }
}

void F_MethodCall(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    if (argc < 1) {
        VM_RaiseError("method_call : wrong number of arguments");
        return;
    }
    const ValueArray* list = nullptr;
    if (argc > 1) {
        if (RValue_Kind(&args[1]) != VALUE_ARRAY) {
            VM_RaiseError("method_call : argument 1 must be an array");
            return;
        }
        list = args[1].arr;
    }
    const int64_t length = list != nullptr ? list->length : 0;
    const int64_t offset = argc > 2 ? Arg_GetInt32(args, argc, 2) : 0;
    const int64_t wanted = argc > 3 ? Arg_GetInt32(args, argc, 3) : length;
    // A negative offset counts from the end: with length 5, -2 starts at 3. Offsets past the end
    // are cut to the length, and -7 stays negative at -2; both fail the range test below. That
    // test also ensures list is not null when its items are read.
    const int64_t start = std::min(offset < 0 ? offset + length : offset, length);
    // A range that would start outside the array passes no arguments.
    std::vector<RValue> passed;
    if (start >= 0 && start < length) {
        if (wanted >= 0) {
            // A count beyond the end is cut: with length 5, start 3 and count 4, items 3 and 4 are
            // passed.
            for (int64_t i = start; i < start + std::min(wanted, length - start); ++i) passed.push_back(list->items[i]);
        } else {
            // A negative count walks backwards from the start. Start 3 with -2 passes items 3 and
            // 2; start 1 with -4 would run below 0, so the count becomes 2 and items 1 and 0 are
            // passed.
            const int64_t count = wanted + start < 0 ? start + 1 : -wanted;
            for (int64_t i = start; i > start - count; --i) passed.push_back(list->items[i]);
        }
    }
    auto* selfObject = reinterpret_cast<ZQObjectBase*>(self);
    auto* otherObject = reinterpret_cast<ZQObjectBase*>(other);
    const RValue* method = Arg_GetMethod(args, argc, 0, selfObject, otherObject);
    // Without a method to call nothing is invoked and the result stays as it was.
    if (method == nullptr) return;
    // The arguments are borrowed bit copies of the array's cells.
    Method_Invoke(selfObject, otherObject, &result, method, static_cast<int32_t>(passed.size()),
                  passed.empty() ? nullptr : passed.data());
}

// The reverse of the id lookup in method: gives the function id behind a method value, or -1 when
// the value is no method or nothing matches.
int32_t Method_GetIndex(const RValue* value) {
    const CScriptRef* method = Method_Of(value);
    if (method == nullptr) return -1;
    if (method->script != nullptr || method->compiled != nullptr) {
        // Searches from the last script down, so the highest index wins when several share a
        // function. A method with script code is never looked for among the built-ins.
        for (int32_t i = Script_Count() - 1; i >= 0; --i) {
            const CScript* script = Script_GetByIndex(i);
            if (script == nullptr) continue;
            if (method->script != nullptr ? script == method->script
                                          : script->record != nullptr &&
                                                script->record->function ==
                                                    reinterpret_cast<CompiledFunction>(method->compiled)) {
                // Adds the base that method subtracts again, so the id leads back to the same
                // script index.
                return FUNCTION_ID_SCRIPT_BASE + i;
            }
        }
        return -1;
    }
    for (int32_t i = Function_Count() - 1; i >= 0; --i) {
        const char* name = nullptr;
        BuiltinFunction function = nullptr;
        int32_t count = 0;
        Function_GetInfo(i, &name, &function, &count);
        // The null test keeps a method without a built-in function from matching a registry entry
        // that has none either.
        if (method->builtin != nullptr && function == method->builtin) return i;
    }
    return -1;
}

void F_MethodGetIndex(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const RValue* value = Arg_GetValue(args, argc, 0);
    // A value that can't be called leaves the result untouched. A method for which no id is found
    // still gives a reference, holding -1.
    if (!RValue_IsCallable(value)) return;
    int32_t index;
    if (Method_Of(value) != nullptr) {
        index = Method_GetIndex(value);
    } else {
        // A callable number or script reference is its own function id.
        index = RValue_Kind(value) == VALUE_REF ? RValue_RefIndex(value) : RValue_ToInt32(value);
    }
    RValue_InitRef(&result, VM_FUNCTION_REF_TYPE, index);
}

void F_MethodGetSelf(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const RValue* value = Arg_GetValue(args, argc, 0);
    if (!RValue_IsCallable(value)) return;
    const CScriptRef* method = Method_Of(value);
    // An unbound method leaves the result as the caller set it.
    if (method == nullptr || RValue_Kind(&method->boundSelf) != VALUE_OBJECT || method->boundSelf.obj == nullptr)
        return;
    ZQObjectBase* bound = method->boundSelf.obj;
    // An instance is returned as a reference to its id, a form that the context argument of method
    // accepts too; a struct has no such id and is returned as the object itself.
    if (Value_IsInstance(bound)) {
        RValue_InitRef(&result, REF_INSTANCE, static_cast<const CInstance*>(bound)->id);
        return;
    }
    result.flags = 0;
    RValue_InitObject(&result, bound);
}

void Builtins_WeakRef_Register() { LibBuiltins_AddAll(kWeakRefBuiltins); }
