// What the value conversions, value text and argument readers need from the
// layers above the core (script objects, instances, the built-in registry,
// assets). Those layers install the hooks at start-up; until then every object
// is a plain struct, no built-in is current and nothing is callable.
#pragma once

#include <cstdint>

struct RValue;
struct ZQObjectBase;

// Object kinds the core itself tests for.
constexpr int32_t OBJECT_KIND_STRUCT = 0;
constexpr int32_t OBJECT_KIND_INSTANCE = 1;
constexpr int32_t OBJECT_KIND_METHOD = 3;

// Hooks installed by the layers above; any member may be null.
struct ValueHooks {
    // The object kind of a script object.
    int32_t (*objectKind)(const ZQObjectBase* object);
    // The id of an instance (an object of kind 1).
    int32_t (*instanceId)(const ZQObjectBase* object);
    // Reads the object's "toString" member and, when it is callable, calls it
    // with no arguments into result (raw storage) and answers true.
    bool (*callToString)(ZQObjectBase* object, RValue* result);
    // The name of the built-in being called, or null when none is.
    const char* (*currentFunctionName)();
    // The name of asset index of the asset kind, or null when there is none.
    const char* (*assetName)(int32_t index, int32_t kind);
    // True for a method struct, script id, built-in index or extension id.
    bool (*isCallable)(const RValue* value);
    // The "method" built-in: binds args[1] (a function index) to args[0].
    void (*methodBuiltin)(RValue* result, ZQObjectBase* self, ZQObjectBase* other, int32_t argc,
                          RValue* args);
    // The struct a method object is bound to, or null when it is unbound.
    ZQObjectBase* (*methodBoundSelf)(ZQObjectBase* method);
    // Calls a method object; answers 0, or 2 while an exception unwinds.
    int32_t (*callMethodObject)(ZQObjectBase* self, ZQObjectBase* other, RValue* result,
                                ZQObjectBase* method, int32_t argc, RValue* args);
};

// Installs the hooks (copied); null removes them all. Main thread, at start-up.
void Value_SetHooks(const ValueHooks* hooks);
// The installed hooks (members are null where none is installed).
const ValueHooks& Value_Hooks();

// The object kind of object through the hook; 0 (plain struct) without one.
int32_t Value_ObjectKind(const ZQObjectBase* object);
// True when object is non-null and an instance.
bool Value_IsInstance(const ZQObjectBase* object);
// The name of the current built-in for argument messages, or "Unknown Function".
const char* Value_CurrentFunctionName();
