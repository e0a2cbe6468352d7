// Property objects and the getter and setter calls behind the value layer's
// accessor dispatch.
#include "runner/core/accessor.h"

#include "runner/core/gc.h"
#include "runner/core/log.h"
#include "runner/core/runtime_hooks.h"
#include "runner/core/value_array.h"

namespace {

// Builds Property objects, whose member cells hold raw pointers to a store, a getter and a setter,
// and turns reads and writes through them into native calls. Accessor_Create installs the hook
// table and then fills the cells; the value layer recognises such an object through IsProperty and
// reaches it through GetProperty or SetProperty. Both settle the self with CallSelf and pass it to
// the native function as self and other alike, followed by a result cell and the index as an int64
// value.
bool IsProperty(const ZQObjectBase* object) { return object != nullptr && object->objectKind == OBJECT_KIND_PROPERTY; }

ScriptFunction FunctionOf(const RValue* cell) {
    return cell != nullptr ? reinterpret_cast<ScriptFunction>(cell->ptr) : nullptr;
}

// The self a getter or setter is called with: the store, or the object read
// through when there is none. Null after raising the error.
CInstance* CallSelf(ZQObjectBase* property, ZQObjectBase* self) {
    const RValue* store = property->FindMember(PROPERTY_SLOT_STORE);
    void* target = store != nullptr && store->ptr != nullptr ? store->ptr : self;
    if (target == nullptr) Core_RaiseError("Dynamically bound property called with NULL self");
    return static_cast<CInstance*>(target);
}

void GetProperty(RValue* result, ZQObjectBase* property, ZQObjectBase* self, int32_t index) {
    ScriptFunction getter = FunctionOf(property->FindMember(PROPERTY_SLOT_GETTER));
    if (getter == nullptr) {
        Core_RaiseError("Unable to get property");
        return;
    }
    const RValue* store = property->FindMember(PROPERTY_SLOT_STORE);
    // Without a store, CallSelf falls back to self and rejects null, so the prototype test below
    // may read self only after CallSelf has succeeded.
    bool selfIsObject = store == nullptr || store->ptr == nullptr;
    CInstance* callSelf = CallSelf(property, self);
    if (callSelf == nullptr) return;
    // A native class's shared prototype has no native state to read.
    if (selfIsObject && self->objectKind == OBJECT_KIND_NATIVE_PROTOTYPE) return;

    RValue indexValue{};
    RValue_InitInt64(&indexValue, index);
    RValue* args[1] = {&indexValue};
    // A getter that writes nothing leaves undefined here instead of the old value; the earlier
    // returns leave result untouched.
    RValue_Free(result);
    RValue_InitUndefined(result);
    getter(callSelf, callSelf, result, 1, args);
    uint32_t kind = RValue_Kind(result);
    // The collector is told of an array through its owner, and of a struct or accessor directly.
    if (kind == VALUE_ARRAY && result->arr != nullptr) {
        GC_WriteBarrier(OwnerStack_Top(), result->arr->owner);
    } else if ((kind == VALUE_OBJECT || kind == VALUE_ACCESSOR) && result->obj != nullptr) {
        GC_WriteBarrier(OwnerStack_Top(), result->obj);
    }
}

void SetProperty(ZQObjectBase* property, const RValue* source, ZQObjectBase* self, int32_t index) {
    const RValue* store = property->FindMember(PROPERTY_SLOT_STORE);
    const RValue* setterCell = property->FindMember(PROPERTY_SLOT_SETTER);
    // A missing cell ends the write silently, while a setter cell holding null raises the error
    // below.
    if (store == nullptr || setterCell == nullptr) return;
    ScriptFunction setter = FunctionOf(setterCell);
    if (setter == nullptr) {
        Core_RaiseError("Unable to set property");
        return;
    }
    CInstance* callSelf = CallSelf(property, self);
    if (callSelf == nullptr) return;

    RValue indexValue{};
    RValue_InitInt64(&indexValue, index);
    RValue* args[2] = {const_cast<RValue*>(source), &indexValue};
    // Receives whatever the setter returns; it is freed afterwards so that a returned string or
    // array does not leak.
    RValue scratch{};
    RValue_InitReal(&scratch, 0.0);
    setter(callSelf, callSelf, &scratch, 1, args);
    RValue_Free(&scratch);
}

const AccessorHooks kPropertyHooks = {IsProperty, GetProperty, SetProperty};

void SetPointerMember(ZQObjectBase* object, int32_t memberSlot, void* pointer) {
    RValue* cell = ZQObjectBase_GetOrCreateMember(object, memberSlot);
    cell->ptr = pointer;
    cell->flags = 0;
    cell->kind = VALUE_PTR;
}

}  // namespace

void Accessor_InstallHooks() { Accessor_SetHooks(&kPropertyHooks); }

ZQObjectBase* Accessor_Create(void* store, ScriptFunction getter, ScriptFunction setter) {
    // Every Property object is made here, so the dispatch is in place
    // before the first accessor value exists.
    Accessor_InstallHooks();
    ZQObjectBase* property = ZQObjectBase_Alloc(3, static_cast<int32_t>(VALUE_UNSET), OBJECT_KIND_PROPERTY);
    property->prototype = nullptr;
    const RuntimeEntryHooks& runtime = Core_RuntimeHooks();
    if (runtime.basePrototype != nullptr) GC_WriteBarrier(property, runtime.basePrototype());
    property->flags |= OBJECT_FLAG_EXTENSIBLE;
    property->className = "Property";
    property->getOwnProperty = runtime.getOwnProperty;
    property->deleteProperty = runtime.deleteProperty;
    property->defineOwnProperty = runtime.defineOwnProperty;
    // Null pointers get cells too, since SetProperty tells a missing cell from a null one: a null
    // setter makes writes raise, a null store makes the object read through the self.
    SetPointerMember(property, PROPERTY_SLOT_STORE, store);
    SetPointerMember(property, PROPERTY_SLOT_GETTER, reinterpret_cast<void*>(getter));
    SetPointerMember(property, PROPERTY_SLOT_SETTER, reinterpret_cast<void*>(setter));
    return property;
}
