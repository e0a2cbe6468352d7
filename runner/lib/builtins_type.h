// The type, conversion, method and weak-reference built-ins, the handle
// validity test behind handle_parse, and the cache that makes an unbound
// method unique per function id. Main thread only.
#pragma once

#include <cstdint>

#include "runner/core/builtin_row.h"
#include "runner/core/rvalue.h"

struct ZQObjectBase;

// Adds is_bool .. is_instanceof (the 22-name run). Start-up only.
void Builtins_TypeTests_Register();
// Adds real and bool. Start-up only.
void Builtins_RealBool_Register();
// Adds int64, ptr and handle_parse. Start-up only.
void Builtins_Int64PtrHandle_Register();
// Adds weak_ref_create, weak_ref_alive and weak_ref_any_alive. Start-up only.
void Builtins_WeakRef_Register();

// The sizes and tests of the handle tables that live in areas above this
// one; the areas' start-up installs them. A missing entry makes every handle
// of its type invalid.
struct HandleTableLookups {
    int32_t (*lastInstanceId)();           // the highest instance id handed out
    int32_t (*debugRefCount)();            // debug references handed out
    int32_t (*particleSystemCount)();      // slots of the particle-system table
    int32_t (*particleTypeCount)();        // slots of the particle-type table
    int32_t (*vertexBufferCount)();        // slots of the vertex-buffer table
    int32_t (*vertexFormatCount)();        // slots of the vertex-format table
    int32_t (*surfaceIdCounter)();         // the next surface id
    bool (*timeSourceExists)(int32_t id);  // a time source of that id exists
    // The index of the asset of that name, searching the asset kinds in the
    // lookup's own order, or -1.
    int32_t (*assetIndexByName)(const char* name);
};
// Installs the lookups (copied); null removes them. Start-up.
void HandleTables_SetLookups(const HandleTableLookups* lookups);
const HandleTableLookups& HandleTables_Lookups();

// Whether a handle of the reference type and index names something that
// exists (asset types: a named asset; data structures and time sources: a
// live one; instances: -4 or an id handed out; the table types: an index
// below the table's size; other types always).
bool HandleIsValid(uint32_t typeCode, int32_t index);

// The callable id a method value runs: 100000 + the script index, the
// built-in index, or -1 when nothing matches.
int32_t Method_GetIndex(const RValue* method);

// The unbound method made for a function id, or null.
ZQObjectBase* MethodCache_Find(int32_t id);
// Enters (or replaces) the method of a function id and keeps it alive in
// the global object container.
void MethodCache_Insert(int32_t id, ZQObjectBase* method);
// The number of cached methods and the table's capacity.
void MethodCache_Size(int32_t* count, int32_t* capacity);
// Forgets every cached method, without freeing them (the collector's shutdown
// frees them with the container).
void MethodCache_Forget();

// The method built-ins of the kind-test run, entered at their places by
// Builtins_TypeTests_Register.
void F_Method(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_MethodGetIndex(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_MethodGetSelf(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_MethodCall(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
