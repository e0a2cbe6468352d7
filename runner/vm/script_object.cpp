// Prototypes, function objects, property hooks and attributes, and the call
// bridge of script objects.
#include "runner/vm/script_object.h"

#include <cstddef>
#include <cstring>
#include <vector>

#include "runner/core/accessor.h"
#include "runner/core/gc.h"
#include "runner/core/instance.h"
#include "runner/core/object.h"
#include "runner/core/owner_scope.h"
#include "runner/core/shared_string.h"
#include "runner/core/value_convert.h"
#include "runner/core/value_hooks.h"
#include "runner/vm/code.h"
#include "runner/vm/code_variable.h"
#include "runner/vm/function_registry.h"
#include "runner/vm/script.h"
#include "runner/vm/vm_call.h"
#include "runner/vm/vm_error.h"
#include "runner/vm/vm_exec.h"

namespace {

// Builds the shared prototypes and function objects and implements property access on script
// objects. Reads walk the prototype chain, using at each level the nearest own-property hook.
// Object_Put asks Object_CanPut first, then runs a setter or passes a descriptor to the nearest
// define hook, which ends in StoreMember for ordinary objects. Found values travel as RValues
// whose flags carry the property attributes, and an unset value means "not found". Method calls go
// through Method_CallObject, which picks the calling convention from the method's fields.
// Prototypes are made on first use and held by the object container until Object_ForgetPrototypes
// drops the pointers.
ZQObjectBase* g_basePrototype = nullptr;
// The prototype every instance shares, made on first use.
ZQObjectBase* g_instancePrototype = nullptr;
// The slots of the native classes' shared prototypes, emptied together.
std::vector<ZQObjectBase**> g_nativePrototypeSlots;
constexpr int32_t kHiddenSlot = 99999;

// Clears the flags as well, because callers read them as property attributes. Nothing is released:
// the lookups pass freshly declared locals here.
void Unset(RValue* value) {
    value->flags = 0;
    RValue_InitUnset(value);
}

bool IsUnset(const RValue* value) {
    return RValue_Kind(value) == VALUE_UNSET;
}

// Unset means that no member was found, while undefined can be the value of an existing member.
// Code that treats both as missing uses this test, and code that must tell them apart uses
// IsUnset.
bool IsAbsent(const RValue* value) {
    return RValue_Kind(value) == VALUE_UNSET || RValue_Kind(value) == VALUE_UNDEFINED;
}

// A struct value whose object is a script accessor.
bool IsScriptAccessor(const RValue* value) {
    return RValue_Kind(value) == VALUE_OBJECT && value->obj != nullptr &&
           value->obj->objectKind == OBJECT_KIND_SCRIPT_ACCESSOR;
}

// A name not seen before is given a slot. FindSlot below only looks, so a delete does not add
// names. Both return -1 when their hook is not installed, which callers take as failure.
int32_t FindOrAddSlot(const char* name) {
    const auto lookup = Object_NameHooks().findOrAddName;
    return lookup != nullptr ? lookup(name) : -1;
}

int32_t FindSlot(const char* name) {
    const auto lookup = Object_NameHooks().findName;
    return lookup != nullptr ? lookup(name) : -1;
}

// The property functions search the prototype chain for hooks, so an object without its own set
// can borrow those of an ancestor.
void StandardHooks(ZQObjectBase* object) {
    object->getOwnProperty = Object_GetOwnProperty;
    object->deleteProperty = Object_DeleteProperty;
    object->defineOwnProperty = Object_DefineOwnProperty;
}

// Writes a bit copy of descriptor (value, flags, kind) into the member of slot
// as a counted copy, with attributes flags.
void StoreMember(ZQObjectBase* object, int32_t slot, const RValue* descriptor,
                 uint32_t attributes) {
    OwnerScope owner(object);
    RValue* cell = ZQObjectBase_GetOrCreateMember(object, slot);
    if (cell == nullptr) return;
    RValue copy{};
    // The counted copy is taken before the old value is freed, so a descriptor that shares its
    // contents with the cell stays valid.
    RValue_CopyConstruct(&copy, descriptor);
    RValue_Free(cell);
    *cell = copy;
    // Comes after the assignment, which also copied the descriptor's flags over the cell.
    cell->flags = attributes;
    // The object now refers to another collected object, and the collector has to be told of that
    // reference.
    if (RValue_Kind(cell) == VALUE_OBJECT && cell->obj != nullptr)
        GC_WriteBarrier(object, cell->obj);
}

// Takes the nearest define hook on the chain. Objects made by Method_NewFunctionObject have none
// of their own and get the one of the base prototype.
ObjectDefineOwnPropertyHook FindDefineHook(ZQObjectBase* object) {
    for (ZQObjectBase* p = object; p != nullptr; p = p->prototype) {
        if (p->defineOwnProperty != nullptr) return p->defineOwnProperty;
    }
    return Object_DefineOwnProperty;
}

// Ignores the function, caller and arguments: constructing through such a function yields an empty
// struct.
void DefaultConstruct(RValue* result, ZQObjectBase*, CInstance*, int32_t, RValue*) {
    Value_NewScriptStruct(result);
}

// The own lookup through the hook rule, falling back to the chain from the
// prototype when nothing is found.
void LookUpAlongChain(ZQObjectBase* object, RValue* out, const char* name) {
    Object_GetPropertyViaHook(object, out, name);
    if (IsUnset(out) && object->prototype != nullptr)
        Object_FindPropertyHook(object->prototype, out, name);
}

}  // namespace

// True for names wrapped in a pair of '@' on both sides, such as "@@x@@". The minimum of 4 keeps
// the two pairs from overlapping, so "@@@" does not count. Object_CanPut refuses to write such
// names.
bool Name_IsInternal(const char* name) {
    if (name == nullptr) return false;
    const size_t length = std::strlen(name);
    return length >= 4 && name[0] == '@' && name[1] == '@' && name[length - 2] == '@' &&
           name[length - 1] == '@';
}

ZQObjectBase* Object_InitPrototypes() {
    // Callers use this as a getter: the first call builds the base prototype, later ones return
    // it.
    if (g_basePrototype != nullptr) return g_basePrototype;
    ZQObjectBase* prototype =
        ZQObjectBase_Alloc(0, int32_t(VALUE_UNSET), OBJECT_KIND_NATIVE_PROTOTYPE);
    prototype->className = "struct";
    prototype->prototype = nullptr;
    prototype->flags = OBJECT_FLAG_EXTENSIBLE;
    StandardHooks(prototype);
    // The container holds the prototype before toString is allocated, so it is already reachable
    // at that point.
    ObjectContainer_Add(prototype);
    g_basePrototype = prototype;
    CScriptRef* toString = Function_CreateObject(Struct_ToString, 0, false);
    prototype->AddObjectByName("toString", toString, PROPERTY_CONFIGURABLE | PROPERTY_WRITABLE);
    return prototype;
}

// Only drops the pointers and leaves the container alone. The next request builds new prototypes.
// Each registered slot is written through its address, so a slot must stay valid until this runs.
void Object_ForgetPrototypes() {
    g_basePrototype = nullptr;
    g_instancePrototype = nullptr;
    for (ZQObjectBase** slot : g_nativePrototypeSlots) *slot = nullptr;
    g_nativePrototypeSlots.clear();
}

namespace {

// Builds a prototype with one accessor member for each property. It sets only the own-property
// hook; define requests find theirs on the base prototype.
ZQObjectBase* NewNativePrototype(const char* prototypeName, const NativeClassProperty* properties,
                                 int32_t count) {
    ZQObjectBase* base = Object_InitPrototypes();
    ZQObjectBase* prototype =
        ZQObjectBase_Alloc(Object_DefaultCapacity(), int32_t(VALUE_UNSET), OBJECT_KIND_NATIVE_PROTOTYPE);
    prototype->flags = OBJECT_FLAG_EXTENSIBLE;
    prototype->prototype = base;
    GC_WriteBarrier(prototype, base);
    prototype->className = prototypeName;
    prototype->getOwnProperty = Object_GetOwnProperty;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t slot = FindOrAddSlot(properties[i].name);
        if (slot < 0) continue;
        RValue* cell = ZQObjectBase_GetOrCreateMember(prototype, slot);
        RValue_Free(cell);
        // The cell holds a valid value while the accessor is allocated, and the property stays
        // undefined if none is made.
        RValue_InitUndefined(cell);
        ZQObjectBase* accessor = Accessor_Create(nullptr, properties[i].getter, properties[i].setter);
        if (accessor == nullptr) continue;
        cell->flags = 0;
        RValue_InitObject(cell, accessor);
        GC_WriteBarrier(prototype, accessor);
    }
    ObjectContainer_Add(prototype);
    return prototype;
}

}  // namespace

// Makes the accessor on the first call and returns the same one afterwards, whatever getter and
// setter are passed then. The slot is registered with those of the prototypes, so
// Object_ForgetPrototypes resets it too.
ZQObjectBase* NativeClass_SharedAccessor(ZQObjectBase** slot, ScriptFunction getter, ScriptFunction setter) {
    if (*slot == nullptr) {
        *slot = Accessor_Create(nullptr, getter, setter);
        ObjectContainer_Add(*slot);
        g_nativePrototypeSlots.push_back(slot);
    }
    return *slot;
}

// Gives a native object its hooks, class name and shared prototype. The first object of a class
// builds the prototype, and later calls with a filled slot do not use prototypeName and
// properties. A null prototypeSlot leaves the object's prototype as it was.
void ZQObjectBase_SetupNativeClass(ZQObjectBase* object, ZQObjectBase** prototypeSlot, const char* className,
                                   const char* prototypeName, const NativeClassProperty* properties,
                                   int32_t count) {
    // Adds the flag to those the object already has, while freshly allocated structs in this code
    // have their flags assigned.
    object->flags |= OBJECT_FLAG_EXTENSIBLE;
    StandardHooks(object);
    object->className = className;
    if (prototypeSlot == nullptr) return;
    if (*prototypeSlot == nullptr) {
        *prototypeSlot = NewNativePrototype(prototypeName, properties, count);
        g_nativePrototypeSlots.push_back(prototypeSlot);
    }
    object->prototype = *prototypeSlot;
    GC_WriteBarrier(object, *prototypeSlot);
}

// Fetches the base prototype first, since that call may itself allocate objects. The old contents
// of out are not released here, so a caller that reuses a value has to do so beforehand.
void Value_NewScriptStruct(RValue* out) {
    ZQObjectBase* prototype = Object_InitPrototypes();
    ZQObjectBase* object =
        ZQObjectBase_Alloc(Object_DefaultCapacity(), int32_t(VALUE_UNSET), OBJECT_KIND_STRUCT);
    object->className = "struct";
    object->flags = OBJECT_FLAG_EXTENSIBLE;
    StandardHooks(object);
    object->prototype = prototype;
    GC_WriteBarrier(object, prototype);
    out->flags = 0;
    RValue_InitObject(out, object);
}

CScriptRef* Function_CreateObject(NativeFunction function, int32_t length, bool constructible) {
    auto* object = new CScriptRef();
    object->prototype = Method_Prototype();
    // Method_Prototype is null until Script_Prepare has made it. Function objects created earlier,
    // possibly the base prototype's toString, simply have no prototype.
    if (object->prototype != nullptr) GC_WriteBarrier(object, object->prototype);
    object->flags = OBJECT_FLAG_EXTENSIBLE;
    object->className = "Function";
    StandardHooks(object);
    object->builtin = function;
    object->hasInstanceHook = reinterpret_cast<void*>(Function_HasInstance);
    // Without this hook the object has no default constructor; with it, construction produces a
    // new struct.
    if (constructible) object->constructHook = reinterpret_cast<void*>(DefaultConstruct);
    // Attributes 0 make "length" neither writable, enumerable nor configurable. It is a property
    // only: builtinArgc, which Function_Invoke receives, is not set from it.
    object->AddIntByName("length", length, 0);
    return object;
}

// In spite of its class name this is an object of the struct kind, so Object_IsMethod and
// JS_IsCallable answer false for it. The container keeps it alive, which lets
// Instance_SharedPrototype hold a bare pointer.
ZQObjectBase* Method_NewFunctionObject() {
    ZQObjectBase* prototype = Object_InitPrototypes();
    ZQObjectBase* object =
        ZQObjectBase_Alloc(Object_DefaultCapacity(), int32_t(VALUE_UNSET), OBJECT_KIND_STRUCT);
    object->className = "[[Method]]";
    object->flags = OBJECT_FLAG_EXTENSIBLE;
    object->getOwnProperty = Object_GetOwnProperty;
    object->deleteProperty = nullptr;
    object->defineOwnProperty = nullptr;
    object->prototype = prototype;
    GC_WriteBarrier(object, prototype);
    ObjectContainer_Add(object);
    return object;
}

ZQObjectBase* Instance_SharedPrototype() {
    if (g_instancePrototype == nullptr) {
        g_instancePrototype = Method_NewFunctionObject();
        // Replaces the "[[Method]]" name set by the function that made the object.
        g_instancePrototype->className = "[[Instance]]";
    }
    return g_instancePrototype;
}

// The kind test is what makes the downcast valid, so callers should get their CScriptRef here
// instead of casting themselves.
CScriptRef* Method_Of(const RValue* value) {
    if (RValue_Kind(value) != VALUE_OBJECT || value->obj == nullptr ||
        value->obj->objectKind != OBJECT_KIND_METHOD)
        return nullptr;
    return static_cast<CScriptRef*>(value->obj);
}

// Turns a callable id into a method value, testing built-ins, then extensions, then scripts.
// result is released first in the paths that fill it here and ends undefined when the id names
// nothing callable.
void Method_FromFunctionIndex(RValue* result, int32_t index) {
    if (index >= 0 && index < Function_Count()) {
        const char* name = nullptr;
        BuiltinFunction function = nullptr;
        int32_t argc = 0;
        Function_GetInfo(index, &name, &function, &argc);
        auto* method = new CScriptRef();
        method->builtin = function;
        method->builtinArgc = argc;
        method->name = name;
        RValue_Free(result);
        result->flags = 0;
        RValue_InitObject(result, method);
        return;
    }
    // Has to precede the script test: extension ids also lie above the script base and would
    // otherwise be taken for script indices.
    if (index >= FUNCTION_ID_EXTENSION_BASE) {
        const ExtensionCallHooks& hooks = VM_ExtensionCallHooks();
        RValue_Free(result);
        RValue_InitUndefined(result);
        // result is already undefined here, so an extension function that does not exist needs no
        // further work.
        if (hooks.exists == nullptr || !hooks.exists(index - FUNCTION_ID_EXTENSION_BASE)) return;
        auto* method = new CScriptRef();
        method->extensionIndex = index - FUNCTION_ID_EXTENSION_BASE;
        result->flags = 0;
        RValue_InitObject(result, method);
        return;
    }
    CScript* script = index >= FUNCTION_ID_SCRIPT_BASE
                          ? Script_GetByIndex(index - FUNCTION_ID_SCRIPT_BASE)
                          : nullptr;
    // A script without a table record but with byte code gets a method over that code. One with
    // neither falls into the undefined case below.
    if (script != nullptr && script->record == nullptr && script->code != nullptr &&
        script->code->byteCode != nullptr) {
        Method_OverByteCode(result, script);
        return;
    }
    if (script == nullptr || script->record == nullptr || script->record->function == nullptr) {
        RValue_Free(result);
        RValue_InitUndefined(result);
        return;
    }
    VM_MakeMethod(result, reinterpret_cast<ScriptFunction>(script->record->function), nullptr);
}

// Runs the first form the method has, in the order script, built-in, compiled, extension. Returns
// 2 when an exception is unwinding afterwards and 0 otherwise. If nothing can be run, result keeps
// what the caller put there.
int32_t Method_CallObject(ZQObjectBase* self, ZQObjectBase* other, RValue* result,
                          CScriptRef* method, int32_t argc, RValue* args) {
    auto* selfInstance = reinterpret_cast<CInstance*>(self);
    auto* otherInstance = reinterpret_cast<CInstance*>(other);
    if (method->script != nullptr) {
        // Byte code runs in a run of its own; natively bound scripts never
        // make such methods.
        CCode* code = method->script->GetCode();
        if (code != nullptr && code->byteCode != nullptr) {
            VM_ExecuteCode(code, selfInstance, otherInstance, result, nullptr, argc, args);
        }
    } else if (method->builtin != nullptr) {
        OwnerScope owner(self);
        Function_Invoke(method->builtin, method->builtinArgc, *result, selfInstance, otherInstance, argc, args);
    } else if (method->compiled != nullptr) {
        OwnerScope owner(self);
        // Compiled functions take pointers to their arguments. These lead into args, so the
        // function works on the caller's values.
        std::vector<RValue*> pointers(size_t(argc > 0 ? argc : 0));
        for (int32_t i = 0; i < argc; ++i) pointers[size_t(i)] = &args[i];
        method->compiled(selfInstance, otherInstance, result, argc,
                         argc > 0 ? pointers.data() : nullptr);
    } else if (method->extensionIndex >= 0) {
        const ExtensionCallHooks& hooks = VM_ExtensionCallHooks();
        if (hooks.call != nullptr)
            hooks.call(selfInstance, otherInstance, method->extensionIndex, argc, args, result);
    }
    return Exception_Unwinding() ? 2 : 0;
}

// Returns 1 when the value is no method, in addition to the codes of Method_CallObject. A method
// bound to object B and called on A runs with B as self and A as other; an unbound one gets A for
// both.
int32_t Method_CallValue(ZQObjectBase* self, RValue* result, const RValue* method, int32_t argc,
                         RValue* args) {
    CScriptRef* object = Method_Of(method);
    if (object == nullptr) return 1;
    ZQObjectBase* callSelf = self;
    if (RValue_Kind(&object->boundSelf) == VALUE_OBJECT && object->boundSelf.obj != nullptr)
        callSelf = object->boundSelf.obj;
    return Method_CallObject(callSelf, self, result, object, argc, args);
}

// An accessor keeps its getter in member 0 and its setter in member 1. A value that is no accessor
// leaves result untouched, while an accessor without a getter reads as undefined.
void ScriptAccessor_CallGetter(ZQObjectBase* self, RValue* result, const RValue* accessor) {
    if (!IsScriptAccessor(accessor)) return;
    const RValue* getter = accessor->obj->FindMember(0);
    if (getter == nullptr || IsAbsent(getter)) {
        RValue_Free(result);
        RValue_InitUndefined(result);
        return;
    }
    if (getter->obj == nullptr || getter->obj->objectKind != OBJECT_KIND_METHOD) return;
    auto* method = static_cast<CScriptRef*>(getter->obj);
    // Only getters with a built-in function are run. They take no arguments and see the object as
    // both self and other.
    if (method->builtin != nullptr) {
        OwnerScope owner(self);
        Function_Invoke(method->builtin, method->builtinArgc, *result, reinterpret_cast<CInstance*>(self),
                        reinterpret_cast<CInstance*>(self), 0, nullptr);
    }
}

void ScriptAccessor_CallSetter(ZQObjectBase* self, const RValue* value, const RValue* accessor) {
    if (!IsScriptAccessor(accessor)) return;
    const RValue* setter = accessor->obj->FindMember(1);
    if (setter == nullptr || IsAbsent(setter) || setter->obj == nullptr ||
        setter->obj->objectKind != OBJECT_KIND_METHOD) {
        return;
    }
    auto* method = static_cast<CScriptRef*>(setter->obj);
    if (method->builtin == nullptr) return;
    // The setter works on a counted copy, so the caller's const value stays as it is. The copy and
    // the unused return value are both released after the call.
    RValue argument{};
    RValue_CopyConstruct(&argument, value);
    RValue discarded{};
    RValue_InitUndefined(&discarded);
    {
        // The block ends the owner scope before the two temporaries are released.
        OwnerScope owner(self);
        Function_Invoke(method->builtin, method->builtinArgc, discarded, reinterpret_cast<CInstance*>(self),
                        reinterpret_cast<CInstance*>(self), 1, &argument);
    }
    RValue_Free(&discarded);
    RValue_Free(&argument);
}

void Object_GetOwnProperty(ZQObjectBase* object, RValue* out, const char* name) {
    Unset(out);
    // An object without a member table has no own properties, and leaving here avoids giving the
    // name a slot.
    if (object->members == nullptr) return;
    const int32_t slot = FindOrAddSlot(name);
    if (slot < 0) return;
    // The assignment brings the flags along, which callers read as the property's attributes. The
    // callers in this code treat the result as borrowed and do not free it.
    if (const RValue* cell = object->FindMember(slot)) *out = *cell;
}

void Object_GetPropertyViaHook(ZQObjectBase* object, RValue* out, const char* name) {
    Unset(out);
    for (ZQObjectBase* p = object; p != nullptr; p = p->prototype) {
        if (p->getOwnProperty != nullptr) {
            // The hook may come from an ancestor but is called with the original object, so the
            // answer still concerns that object's own properties and not the ancestor's.
            p->getOwnProperty(object, out, name);
            return;
        }
    }
}

// Repeats the own lookup at each level and stops at the first value that is not unset. A member
// holding undefined therefore hides one of the same name further up.
void Object_FindPropertyHook(ZQObjectBase* start, RValue* out, const char* name) {
    for (ZQObjectBase* p = start; p != nullptr; p = p->prototype) {
        Object_GetPropertyViaHook(p, out, name);
        if (!IsUnset(out)) return;
    }
    Unset(out);
}

void Object_GetPropertyEvaluated(ZQObjectBase* start, RValue* out, const char* name) {
    Object_FindPropertyHook(start, out, name);
    if (!IsScriptAccessor(out)) return;
    // The accessor is saved because out is about to become the getter's result. out is set to
    // undefined first, which is also what remains if the getter cannot be run.
    const RValue accessor = *out;
    out->flags = 0;
    RValue_InitUndefined(out);
    // The getter runs on the object where the lookup started, even when the accessor was inherited
    // from a prototype.
    ScriptAccessor_CallGetter(start, out, &accessor);
}

// A property whose value is undefined still exists, so the test is for unset and not for IsAbsent.
bool Object_HasProperty(ZQObjectBase* object, const char* name) {
    RValue found;
    Object_FindPropertyHook(object, &found, name);
    return !IsUnset(&found);
}

// Adds or changes an own property from a descriptor whose flags are the wanted attributes. Returns
// 1 on success and, on rejection, 0 or with throwOnFailure 2; a rejection raises no error here.
int32_t Object_DefineOwnProperty(ZQObjectBase* object, const char* name, RValue* descriptor,
                                 bool throwOnFailure) {
    OwnerScope owner(object);
    const int32_t reject = throwOnFailure ? 2 : 0;
    RValue current;
    Object_GetPropertyViaHook(object, &current, name);
    const uint32_t wanted = descriptor->flags;
    // A member that holds undefined counts as new here: its old attributes are not checked, but
    // the object must be extensible.
    if (IsAbsent(&current)) {
        if (!object->IsExtensible()) return reject;
        const int32_t slot = FindOrAddSlot(name);
        if (slot < 0) return reject;
        StoreMember(object, slot, descriptor, wanted);
        return 1;
    }
    // An unset descriptor asks for no change, so an existing property is left alone and the call
    // succeeds.
    if (IsUnset(descriptor)) return 1;
    const uint32_t attributes = current.flags;
    if (Value_SameValue(&current, descriptor) && attributes == wanted) return 1;
    const bool configurable = (attributes & PROPERTY_CONFIGURABLE) != 0;
    // A property that is not configurable cannot become configurable or enumerable again; losing
    // either attribute is not refused here.
    if (!configurable) {
        if ((wanted & PROPERTY_CONFIGURABLE) != 0) return reject;
        if ((wanted & PROPERTY_ENUMERABLE) != 0 && (attributes & PROPERTY_ENUMERABLE) == 0)
            return reject;
    }
    uint32_t flags = wanted;
    const bool currentAccessor = IsScriptAccessor(&current);
    const bool wantedAccessor = IsScriptAccessor(descriptor);
    if (currentAccessor != wantedAccessor) {
        if (!configurable) return reject;
        // When a plain value and an accessor replace each other, writable comes from the request,
        // but enumerable and configurable survive only if both sides have them. If the request has
        // writable and enumerable and the property only configurable, just writable remains.
        flags = (wanted & PROPERTY_WRITABLE) |
                (wanted & attributes & (PROPERTY_ENUMERABLE | PROPERTY_CONFIGURABLE));
    } else if (currentAccessor) {
        VM_RaiseError("these are both accessors i guess??");
    } else if (!configurable && (attributes & PROPERTY_WRITABLE) == 0) {
        // A locked, read-only property accepts only a request that repeats its value and does not
        // ask for writable. Such a request can still drop the enumerable attribute.
        if ((wanted & PROPERTY_WRITABLE) != 0 || !Value_SameValue(&current, descriptor))
            return reject;
    }
    int32_t slot = FindSlot(name);
    if (slot < 0) slot = FindOrAddSlot(name);
    if (slot < 0) return reject;
    StoreMember(object, slot, descriptor, flags);
    return 1;
}

// out receives true when the property is gone or never existed, false when it could not be
// deleted. Unlike the lookups, this frees out first, so out must hold a valid value on entry.
void Object_DeleteProperty(ZQObjectBase* object, RValue* out, const char* name, bool strict) {
    RValue_Free(out);
    RValue_InitBool(out, true);
    int64_t index = 0;
    if (ArrayLike_Is(object) && Name_ElementIndex(name, &index)) {
        ZQObjectBase* container = ArrayLike_Container(object);
        // An index outside the container's capacity answers false, while a missing named property
        // answers true.
        if (container == nullptr || index >= container->capacityHint) {
            RValue_InitBool(out, false);
            return;
        }
        if (RValue* element = container->FindMember(int32_t(index))) {
            // The element becomes undefined in place, so the elements after it keep their indices.
            RValue_Free(element);
            RValue_InitUndefined(element);
        }
        return;
    }
    const int32_t slot = FindSlot(name);
    RValue* cell = slot >= 0 ? object->FindMember(slot) : nullptr;
    if (cell == nullptr || IsUnset(cell)) return;
    // The member ends as unset, not undefined, so later lookups treat it as missing and go on to
    // the prototype.
    if ((cell->flags & PROPERTY_CONFIGURABLE) != 0) {
        RValue_Free(cell);
        RValue_InitUndefined(cell);
        RValue_InitUnset(cell);
        return;
    }
    if (strict)
        VM_RaiseError("Trying to delete a non-configurable variable in a strict mode script.");
    RValue_InitBool(out, false);
}

// Decides whether Object_Put may write, without changing anything. An own property answers for
// itself, an inherited plain value can forbid the write by being read-only, and otherwise the
// object must be extensible.
bool Object_CanPut(ZQObjectBase* object, const char* name) {
    if (Name_IsInternal(name)) return false;
    RValue own;
    Object_GetPropertyViaHook(object, &own, name);
    if (IsAbsent(&own)) {
        if (object->prototype != nullptr) {
            RValue inherited;
            Object_FindPropertyHook(object->prototype, &inherited, name);
            if (!IsUnset(&inherited) && !IsScriptAccessor(&inherited))
                return (inherited.flags & PROPERTY_WRITABLE) != 0;
        }
        return object->IsExtensible();
    }
    // Writing to an accessor means calling its setter, so having one in member 1 decides, not the
    // writable flag.
    if (IsScriptAccessor(&own)) {
        const RValue* setter = own.obj->FindMember(1);
        return setter != nullptr && !IsAbsent(setter);
    }
    return (own.flags & PROPERTY_WRITABLE) != 0;
}

// Assigns by name. An accessor found on the object or its chain gets its setter called on this
// object. A missing property is created on the object itself, so a plain value in a prototype is
// hidden and not changed.
void Object_Put(ZQObjectBase* object, const RValue* value, const char* name, bool strict) {
    if (!Object_CanPut(object, name)) {
        // Outside strict mode a refused write is dropped without an error.
        if (strict) VM_RaiseError("NoMessage");
        return;
    }
    RValue own;
    Object_GetPropertyViaHook(object, &own, name);
    // A local copy is needed because its flags become the wanted attributes, while the caller's
    // value is const.
    RValue descriptor = *value;
    // An own member holding undefined is not unset, so it takes the path below and keeps its
    // attributes.
    if (IsUnset(&own) || IsScriptAccessor(&own)) {
        RValue found;
        LookUpAlongChain(object, &found, name);
        if (IsScriptAccessor(&found)) {
            ScriptAccessor_CallSetter(object, value, &found);
            return;
        }
        descriptor.flags = PROPERTY_ALL;
        FindDefineHook(object)(object, name, &descriptor, strict);
        return;
    }
    // An assignment must keep the existing attributes. With PROPERTY_ALL, a writable but not
    // configurable member would be rejected by Object_DefineOwnProperty for asking to become
    // configurable.
    descriptor.flags = own.flags;
    // The class is recognised by its name text, so renaming "Array" or "Arguments" where objects
    // are made would send them to the ordinary define hook.
    if (object->className != nullptr && std::strcmp(object->className, "Array") == 0) {
        Array_PutByName(object, &descriptor, name, strict);
    } else if (object->className != nullptr && std::strcmp(object->className, "Arguments") == 0) {
        Arguments_Put(object, &descriptor, name);
    } else {
        FindDefineHook(object)(object, name, &descriptor, strict);
    }
}

// Only an object of the method kind is callable. A number that happens to be a script or built-in
// id is not, and a kind outside the list raises an error.
bool JS_IsCallable(const RValue* value) {
    switch (RValue_Kind(value)) {
        case VALUE_REAL:
        case VALUE_STRING:
        case VALUE_UNDEFINED:
        case VALUE_INT32:
        case VALUE_INT64:
        case VALUE_NULL:
        case VALUE_BOOL:
        case VALUE_REF:
        case VALUE_UNSET:
            return false;
        case VALUE_OBJECT:
            return value->obj != nullptr && value->obj->objectKind == OBJECT_KIND_METHOD;
        default:
            VM_RaiseError("unhandled type for JS_IsCallable %d", int32_t(RValue_Kind(value)));
            return false;
    }
}

bool Object_IsMethod(const ZQObjectBase* object) {
    return object != nullptr && object->objectKind == OBJECT_KIND_METHOD;
}

// Values of different kinds are never the same, so the real 1 and the int32 1 differ. Strings
// compare by text, with a null string equal to an empty one, and objects by identity.
bool Value_SameValue(const RValue* a, const RValue* b) {
    const uint32_t kind = RValue_Kind(a);
    if (kind != RValue_Kind(b)) return false;
    switch (kind) {
        case VALUE_REAL:
            return a->real == b->real;
        case VALUE_INT32:
            return a->v32 == b->v32;
        case VALUE_INT64:
        case VALUE_REF:
            return a->v64 == b->v64;
        case VALUE_STRING: {
            const char* x = a->str != nullptr && a->str->text != nullptr ? a->str->text : "";
            const char* y = b->str != nullptr && b->str->text != nullptr ? b->str->text : "";
            return std::strcmp(x, y) == 0;
        }
        case VALUE_UNDEFINED:
        case VALUE_NULL:
            return true;
        case VALUE_OBJECT:
            return a->obj == b->obj;
        default:
            return false;
    }
}

// Member 0 of the function holds the object to look for. Returns 1 when it is on the value's
// prototype chain, 0 when it is not or the value is no object, and 2 when member 0 holds no
// object.
int32_t Function_HasInstance(ZQObjectBase* function, const RValue* value) {
    if (RValue_Kind(value) != VALUE_OBJECT || value->obj == nullptr) return 0;
    const RValue* target = ZQObjectBase_GetOrCreateMember(function, 0);
    if (target == nullptr || RValue_Kind(target) != VALUE_OBJECT || target->obj == nullptr)
        return 2;
    // Starts at the value's prototype, so the target object does not count as an instance of
    // itself.
    for (ZQObjectBase* p = value->obj->prototype; p != nullptr; p = p->prototype) {
        if (p == target->obj) return 1;
    }
    return 0;
}

// Follows the JavaScript typeof names, including "object" for null. Unset and undefined give the
// same answer, and references count as numbers.
const char* Value_TypeOf(const RValue* value) {
    switch (RValue_Kind(value)) {
        case VALUE_REAL:
        case VALUE_INT32:
        case VALUE_INT64:
        case VALUE_REF:
            return "number";
        case VALUE_STRING:
            return "string";
        case VALUE_UNDEFINED:
        case VALUE_UNSET:
            return "undefined";
        case VALUE_OBJECT:
            return Object_IsMethod(value->obj) ? "function" : "object";
        case VALUE_NULL:
            return "object";
        case VALUE_BOOL:
            return "boolean";
        default:
            return "[[unknown]]";
    }
}
