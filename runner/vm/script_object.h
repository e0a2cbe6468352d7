// Object semantics of script structs: the base prototypes and function
// objects, property hooks and attributes, the call bridge that runs a method
// object whatever implements it, conversions to primitives, numbers and text,
// `instanceof`, and script exceptions. Main thread only.
#pragma once

#include <cstdint>

#include "runner/core/object_kinds.h"
#include "runner/core/rvalue.h"

struct CInstance;
struct ZQObjectBase;

// Property attribute bits of a member's flags word.
constexpr uint32_t PROPERTY_ENUMERABLE = 0x1;
constexpr uint32_t PROPERTY_CONFIGURABLE = 0x2;
constexpr uint32_t PROPERTY_WRITABLE = 0x4;
constexpr uint32_t PROPERTY_ALL = 0x7;

// The has-instance hook of a function object: 0 false, 1 true, 2 failure.
using HasInstanceHook = int32_t (*)(ZQObjectBase* function, const RValue* value);
// The construct hook of a function object.
using ConstructHook = void (*)(RValue* result, ZQObjectBase* function, CInstance* other,
                               int32_t argc, RValue* args);

// True for names that begin and end with "@@": internal names that script
// code may not set.
bool Name_IsInternal(const char* name);

// Makes the base struct prototype (class "struct") with its "toString"
// function object when it does not exist yet, and returns it.
ZQObjectBase* Object_InitPrototypes();
// Forgets the base struct prototype and every native class's shared
// prototype (the collector's shutdown).
void Object_ForgetPrototypes();

// One accessor property of a native class: its name and the native getter
// and setter. The getter is called with the object as self, the result and
// one argument, the array index (ARRAY_NO_INDEX as an int64 when none); the
// setter with the object as self and two arguments, the new value and the
// index.
struct NativeClassProperty {
    const char* name;
    ScriptFunction getter;
    ScriptFunction setter;
};
// Makes an engine object usable as a script struct of a native class:
// extensible, the standard property hooks, the class name. With a prototype
// slot, the object's prototype becomes the class's shared prototype (object
// kind 29, class prototypeName, one accessor property per row, kept in the
// object container), built into the slot on first use; the slot is emptied
// again by Object_ForgetPrototypes.
void ZQObjectBase_SetupNativeClass(ZQObjectBase* object, ZQObjectBase** prototypeSlot, const char* className,
                                   const char* prototypeName, const NativeClassProperty* properties,
                                   int32_t count);
// One accessor shared by every object that holds it as an own member: no
// bound object, so its functions act on the object read through. Made into
// the slot on first use, kept in the object container, and forgotten (the
// slot emptied) with the native classes' prototypes.
ZQObjectBase* NativeClass_SharedAccessor(ZQObjectBase** slot, ScriptFunction getter, ScriptFunction setter);
// out (raw storage) becomes a new plain struct: prototype the base struct
// prototype, extensible, class "struct", the standard hooks.
void Value_NewScriptStruct(RValue* out);
// A function object of class "Function" over a built-in, with "length" =
// length; constructible ones construct plain structs.
CScriptRef* Function_CreateObject(NativeFunction function, int32_t length, bool constructible);
// A new struct of class "[[Method]]" whose prototype is the base struct
// prototype, kept alive in the object container (static structs, the shared
// instance prototype).
ZQObjectBase* Method_NewFunctionObject();
// The prototype every instance shares: a function object of class
// "[[Instance]]", made on first use and kept in the object container.
ZQObjectBase* Instance_SharedPrototype();
// result (released first) becomes a method value over callable id `index`
// (built-in, 100000 + script, 500000 + extension function), unbound. An id
// naming nothing gives undefined.
void Method_FromFunctionIndex(RValue* result, int32_t index);
// The method object of a value, or null.
CScriptRef* Method_Of(const RValue* value);

// Runs a method object with the arguments (borrowed). 0 done, 2 while an
// exception unwinds.
int32_t Method_CallObject(ZQObjectBase* self, ZQObjectBase* other, RValue* result,
                          CScriptRef* method, int32_t argc, RValue* args);
// Runs a method value: self is its bound struct when it has one, else the
// given self; other is the given self. 1 when the value is not a method.
int32_t Method_CallValue(ZQObjectBase* self, RValue* result, const RValue* method, int32_t argc,
                         RValue* args);
// Reads through a script accessor's getter into result; runs its setter.
void ScriptAccessor_CallGetter(ZQObjectBase* self, RValue* result, const RValue* accessor);
void ScriptAccessor_CallSetter(ZQObjectBase* self, const RValue* value, const RValue* accessor);

// The standard property hooks.
void Object_GetOwnProperty(ZQObjectBase* object, RValue* out, const char* name);
// 1 accepted, 0 rejected, 2 rejected with throwOnFailure.
int32_t Object_DefineOwnProperty(ZQObjectBase* object, const char* name, RValue* descriptor,
                                 bool throwOnFailure);
void Object_DeleteProperty(ZQObjectBase* object, RValue* out, const char* name, bool strict);
// The own property through the first hook along the chain (unset: none).
void Object_GetPropertyViaHook(ZQObjectBase* object, RValue* out, const char* name);
// The property along the chain; unset when none.
void Object_FindPropertyHook(ZQObjectBase* start, RValue* out, const char* name);
// Object_FindPropertyHook with script accessors read through their getters.
void Object_GetPropertyEvaluated(ZQObjectBase* start, RValue* out, const char* name);
bool Object_HasProperty(ZQObjectBase* object, const char* name);
bool Object_CanPut(ZQObjectBase* object, const char* name);
// Writes a member by name as script code does; internal names are refused
// like read-only members.
void Object_Put(ZQObjectBase* object, const RValue* value, const char* name, bool strict);

// Array-like objects (class "Arguments", and "Array" of byte code) keep
// their elements in a container object in internal slot 1; element i is
// its member with slot id i.
// True for a name made only of digits (the empty name counts), with its value.
bool Name_ElementIndex(const char* name, int64_t* index);
// The element container, or null.
ZQObjectBase* ArrayLike_Container(ZQObjectBase* object);
// True for class "Array" or "Arguments".
bool ArrayLike_Is(const ZQObjectBase* object);
// result (raw storage) becomes an Arguments object over the arguments
// (copied), with "length" and, unless omitted, "callee".
void Arguments_Create(RValue* result, const RValue* callee, int32_t argc, RValue* args,
                      bool omitCallee);
// Get-own-property hook of Arguments objects: all-digit names read elements.
void Arguments_GetOwnProperty(ZQObjectBase* object, RValue* out, const char* name);
// Writes an element (all-digit name) or defines a member.
void Arguments_Put(ZQObjectBase* object, const RValue* value, const char* name);
// Writes by name into a byte-code array: element names store nothing.
void Array_PutByName(ZQObjectBase* object, const RValue* value, const char* name, bool strict);
// Reads an element of an array-like or a member named by the key's text into
// out (released first); false when the value is no struct or has no such member.
bool Object_GetElement(const RValue* value, const RValue* key, RValue* out);

// Conversions: 0 done, 1 failed, 2 exception unwinding. out is raw storage.
int32_t F_JS_ToPrimitive(RValue* out, const RValue* value, int32_t hint);
int32_t Object_DefaultValue(ZQObjectBase* object, RValue* out, int32_t hint);
int32_t Value_ToNumber(RValue* out, const RValue* value, bool want64);
int32_t Value_ToString(RValue* out, const RValue* value);
// True for a struct value holding a method object.
bool JS_IsCallable(const RValue* value);
bool Object_IsMethod(const ZQObjectBase* object);
bool Value_SameValue(const RValue* a, const RValue* b);
// The has-instance hook of function objects.
int32_t Function_HasInstance(ZQObjectBase* function, const RValue* value);
// toString of the base struct prototype: "{ name : value, ... }" over the
// struct's members (self) and the native accessor properties of its chain.
void Struct_ToString(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// The first instance of a `with`-style target (-1 self, -2 other, -3 all, an
// object index or an instance id), or null when there is none.
CInstance* Instance_FirstOfTarget(int32_t target, CInstance* self, CInstance* other);
// The type name "@@typeof@@" gives for a value.
const char* Value_TypeOf(const RValue* value);

// Script exceptions. The pending value is delivered as the native
// ScriptException when it is a runtime-error struct or a native try block is
// active; any other value that no handler takes raises "Unable to find a
// handler for exception ...".
void Exception_ThrowValue(const RValue* value);
// Drops the pending value's reference without releasing it: the run that
// made it is over (its objects freed with it).
void Exception_ForgetPending();
void Exception_ThrowReferenceError(const char* message);
void Exception_Dispatch();
// The pending exception value and flag.
const RValue* Exception_PendingValue();
bool Exception_IsPending();
void Exception_ClearPending();
// True while an exception travels through byte-code frames.
bool Exception_Unwinding();
// A try block of native game code starts and ends (nested blocks count).
void Exception_EnterNativeTry();
void Exception_LeaveNativeTry();

// Installs the value hooks (kinds, calls, current built-in name) that the
// core's conversions and argument readers use; removes them again.
void ScriptObject_InstallValueHooks();
void ScriptObject_RemoveValueHooks();
