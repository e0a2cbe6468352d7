// The entry points compiled code calls at run time, apart from variable
// access and value operators: calls of built-ins by registry index, calls of
// method and function values, the making of method values, static structs and
// constructors, the `with` statement, and small text and memory helpers.
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "runner/core/object_kinds.h"
#include "runner/core/rvalue.h"

struct CCode;
struct CInstance;
struct CScript;
struct SharedString;
struct ZQObjectBase;

// Reference type of script and built-in function references.
constexpr int32_t VM_FUNCTION_REF_TYPE = 0x1000005;
// Struct flag: the class name was set by VM_SetStructName.
constexpr int32_t OBJECT_FLAG_NAMED = 0x8;

// Calls built-in `index` with bit copies of the argument values
// (no reference counting): result is released and set to undefined, the
// entry is the current built-in during the call, and the previous current
// built-in is restored afterwards, also when the call throws. An index that
// names no built-in (an unresolved link) raises "attempting to call invalid
// function with script index %d" instead of calling. Returns result.
RValue* VM_CallBuiltin(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                       int32_t index, RValue** args);
// Calls a callee value: a method or function object, or a number or function
// reference naming a built-in, script or extension function. Raises
// "argument is not a method, unable to call" (result left as it was) for
// anything else. Returns result.
RValue* VM_CallMethod(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                      const RValue* callee, RValue** args);
// Calls the string-conversion built-in ("string") with bit copies of the
// arguments; result is released and set to undefined first. Returns result.
RValue* VM_CallStringBuiltin(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                             RValue** args);

// The current built-in's registry index, or -1 when no built-in is running.
int32_t VM_CurrentBuiltin();
// The current built-in's name, or null when no built-in is running. It
// allocates and locks nothing, so a crash handler may call it.
const char* VM_CurrentFunctionName();
// Makes index the current built-in; answers the previous one.
int32_t VM_SetCurrentBuiltin(int32_t index);
// Makes a built-in the current one (its argument errors name it) until the
// scope ends, however it ends.
class CurrentBuiltinScope {
public:
    explicit CurrentBuiltinScope(int32_t index) : saved_(VM_SetCurrentBuiltin(index)) {}
    ~CurrentBuiltinScope() { VM_SetCurrentBuiltin(saved_); }
    CurrentBuiltinScope(const CurrentBuiltinScope&) = delete;
    CurrentBuiltinScope& operator=(const CurrentBuiltinScope&) = delete;

private:
    int32_t saved_;
};

// Makes result (released first) a new method object over the compiled
// function, bound to self when self is not null. A function that belongs to a
// script takes the script's static struct, and is a constructor when the
// script's code index has bit 31 set.
void VM_MakeMethod(RValue* result, ScriptFunction function, ZQObjectBase* self);
// Makes result (released first) a new unbound method object over a script
// that runs as byte code, with the script's static struct; a constructor when
// the script's code index has bit 31 set.
void Method_OverByteCode(RValue* result, CScript* script);
// The value (raw storage) becomes a new, empty method object.
void Value_NewScriptRef(RValue* value);
// The value (raw storage) becomes a new plain struct sized for the
// instance-variable count.
void Value_NewStruct(RValue* value);
// A new plain struct of class "Locals", no prototype, sized for n variables;
// null when n <= 0.
ZQObjectBase* Locals_Create(int32_t n);
// A Locals object's scope link is its prototype: the Locals object of the
// enclosing call (a method's captured scope). This member holds the
// "Arguments" object of its call when the call builds one.
constexpr int32_t LOCALS_ARGUMENTS_SLOT = 1;
// The static struct of a code entry, made on first use (a "[[Method]]"
// struct named after the entry, kept alive in the object container).
ZQObjectBase* Code_StaticStruct(CCode* code);
// The static struct of a function (script id 100000 + n): cached after the
// first lookup (a miss too); made from the script or, failing that, the code
// entry of the same code index. Null for ids below 100000 or when neither
// exists.
ZQObjectBase* VM_GetStaticStruct(int32_t scriptId);
// A constructor's prologue: counts down the pending-new counter and raises
// "calling a constructor directly - constructors should only be called using
// new\n" when it falls below 0; the new struct gets the static struct as
// prototype in every case.
void VM_ConstructorEnter(ZQObjectBase* newStruct, ZQObjectBase* staticStruct);
// Names a struct once: a later call leaves the first name. Null does nothing.
void VM_SetStructName(ZQObjectBase* object, const char* name);
// Empties the static-struct cache; runner reset and game change call it
// before the scripts it points into are freed.
void VM_ClearStaticStructMap();
// Entries and capacity of the static-struct cache.
void VM_StaticStructMapSize(int32_t* count, int32_t* capacity);
// True for a registered built-in index, 100000 + a present script, or
// 500000 + a present extension function.
bool VM_IsValidFunctionIndex(int32_t index);
// Whether a value can be called: a method struct; or a real, int32, int64 or
// bool (or a script reference) whose integer is a built-in index below the
// registry count, a script id (100000 + n) whose script exists, or an
// extension function id above 500000 that names one.
bool RValue_IsCallable(const RValue* value);
// The pending-new counter (`new` sets it to 1 around its constructor call).
int32_t VM_PendingNew();
void VM_SetPendingNew(int32_t count);
// The pending-new counter at 1 for a constructor call, restored however the
// scope ends.
class PendingNewScope {
public:
    PendingNewScope() : saved_(VM_PendingNew()) { VM_SetPendingNew(1); }
    ~PendingNewScope() { VM_SetPendingNew(saved_); }
    PendingNewScope(const PendingNewScope&) = delete;
    PendingNewScope& operator=(const PendingNewScope&) = delete;

private:
    int32_t saved_;
};

// The game's option flags that this layer reads: bit 31 set turns strict
// number parsing off, bit 32 set turns the method-call other rule off. Called
// by start-up once the options are read; both rules are on before.
void VM_ApplyOptionFlags(uint64_t optionFlags);
// The method-call other rule: calling a bound method value makes the caller's
// self the callee's other.
bool VM_MethodCallOtherRule();

// Extension functions, installed by the extension layer; null members mean
// there are no extension functions.
struct ExtensionCallHooks {
    // True when extension function n exists.
    bool (*exists)(int32_t index);
    // Calls extension function n; arguments are borrowed.
    void (*call)(CInstance* self, CInstance* other, int32_t index, int32_t argc, RValue* args,
                 RValue* result);
};
// Installs the hooks (copied); null removes them.
void VM_SetExtensionCallHooks(const ExtensionCallHooks* hooks);
const ExtensionCallHooks& VM_ExtensionCallHooks();

// The `with` statement's state, kept on the compiled function's stack.
struct WithIterator {
    CInstance* savedSelf;
    CInstance* savedOther;
    CInstance** list;    // first entry always null; null while no list
    CInstance** cursor;  // the current entry
};

// Starts a `with` over target: saves self and other, selects the targets and
// makes the first current. Returns the number of targets (the body runs while
// it is above 0); -1 for targets that never run (noone, global, undefined).
// Raises "invalid with reference" for values that name no target.
int32_t VM_WithBegin(WithIterator* iterator, CInstance** self, CInstance** other,
                     const RValue* target);
// Moves to the next target; false when there is none.
bool VM_WithNext(WithIterator* iterator, CInstance** self);
// Frees the list and restores self and other.
void VM_WithEnd(WithIterator* iterator, CInstance** self, CInstance** other);
// Frees the list only (an exception leaves the statement).
void WithIterator_Free(WithIterator* iterator);
// The live instances of an object index, in collection order (descendants
// included, then instances whose object changed this step, then instances
// queued for deactivation; each once). A walk takes them last first. Both
// the native `with` and the byte-code one select object targets through it.
std::vector<CInstance*> VM_WithObjectTargets(int32_t objectIndex);
// The live instances of the room's active list, in collection order.
std::vector<CInstance*> VM_WithAllTargets();
// True for an instance that `with` may run on: created, not destroyed, not
// deactivated and not waiting for a delayed destroy.
bool VM_WithInstanceSelectable(const CInstance* instance);
// Fills the iterator with the live instances of an object index (descendants
// included, then instances whose object changed this step, then instances
// queued for deactivation; each once) and makes the last of them current.
// Returns their number.
int32_t VM_WithCollectObject(WithIterator* iterator, CInstance** self, CInstance** other,
                             int32_t objectIndex);

// The instance lists `with` walks, installed by the instances layer. Each
// walker calls visit for the instances of its list, in list order, until
// visit answers false; a null member means the list is empty.
using WithVisitor = bool (*)(CInstance* instance, void* user);
struct WithSources {
    // The room's active list.
    void (*forEachActive)(WithVisitor visit, void* user);
    // The instance list of an object index, descendants included.
    void (*forEachOfObject)(int32_t objectIndex, WithVisitor visit, void* user);
    // The instances whose object changed this step.
    void (*forEachChanged)(WithVisitor visit, void* user);
    // The instances queued for deactivation.
    void (*forEachDeactivating)(WithVisitor visit, void* user);
    // True when the object `objectIndex` is `ancestorIndex` or descends from it.
    bool (*objectIsA)(int32_t objectIndex, int32_t ancestorIndex);
};
// Installs the sources (copied); null removes them.
void VM_SetWithSources(const WithSources* sources);

// Text and memory helpers.
// A tracked copy of text; null for null. Free with VM_FreeMemory.
char* String_Duplicate(const char* text);
// Frees a tracked block (null does nothing).
void VM_FreeMemory(void* block);
// The value (raw storage, nothing released) becomes a new string holding a
// copy of text; null text gives a string with no text.
void Value_InitString(RValue* value, const char* text);
// Releases the value and makes it a string with the record's text; the value
// holds its own reference.
void Value_SetStringRecordCopy(RValue* value, SharedString* record);
// The value's string becomes a new record holding its old text followed by
// the record's text. A value that is no string is taken as empty text.
void String_AppendInPlace(RValue* value, const SharedString* record);
// Position of the first zero byte, or limit.
int64_t String_BoundedLength(const char* bytes, int64_t limit);
// The shared empty text.
const char* String_Empty();
// Writes value in radix (2 to 36) into buffer (room for 66 bytes) and returns
// buffer; another radix gives the empty text.
char* Platform_IntToString(int64_t value, char* buffer, int32_t radix);
// Raises a runtime error whose message is text.
void VM_RaiseErrorText(const char* text);
// Formats at most 1023 bytes (longer text cut at a whole UTF-8 character)
// and prints them as they stand on the debug console.
void VM_Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));
