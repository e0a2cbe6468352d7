// The ds_map and ds_list operations that the rest of the runner and
// extensions call with plain indices and texts instead of argument values,
// and the nesting add that ds_map_add_list / ds_map_add_map share with them.
// Indices are resolved like built-in arguments (a number is an index; the
// handle messages name the current built-in) unless said otherwise.
#pragma once

#include <cstdint>

#include "runner/core/rvalue.h"

// ds_map_add_list (nestedKind DS_KIND_LIST) or ds_map_add_map (DS_KIND_MAP)
// over argument values: args[0] names a live map, args[1] is the key, args[2]
// names a live structure of nestedKind. The mark is written into args[2]
// itself (its top four bits cleared first) before the map copies it. Answers
// 1 when the pair was added, 0 when the key was there, -1 after a handle
// error. Holds "DsMutex".
int32_t DsMap_AddNested(int32_t argc, RValue* args, int32_t nestedKind);

// Add a pair with a string key to the map of a slot, as ds_map_add does,
// under "DsMutex". False for a null key, an index naming no live map, or a
// key already present.
bool DsMapAddReal(int32_t map, const char* key, double value);
bool DsMapAddString(int32_t map, const char* key, const char* value);
bool DsMapAddInt64(int32_t map, const char* key, int64_t value);
// A new empty list, as ds_list_create; answers its slot index.
int32_t DsListCreate();
// ds_map_add_list(map, key, list).
void DsMapAddList(int32_t map, const char* key, int32_t list);
// Appends the map index as a real to the list and marks it as a map, under
// "DsMutex".
void DsListAddMap(int32_t list, int32_t map);
// ds_map_clear(map) and ds_list_clear(list).
void DsMapClear(int32_t map);
void DsListClear(int32_t list);
// Appends an int64 value to the list.
void DsListAddInt64(int32_t list, int64_t value);
// Adds a copy of the value under the key, as ds_map_add, under "DsMutex";
// an index naming no live map raises the handle message and adds nothing.
void DsMapAddValue(int32_t map, const char* key, const RValue* value);
// Adds a boolean value under the key, under "DsMutex"; false for a null key,
// an index naming no live map or a key already present.
bool DsMapAddBool(int32_t map, const char* key, bool value);
// Destroys the map and its nested structures under "DsMutex" (DestroyDsMap).
void DsMapDestroy(int32_t map);
// Under "DsMutex", destroy the maps and lists that the map or list holds as
// marked nested values, each once; the structure itself stays. An index
// naming no live structure does nothing.
void DsMapFreeNested(int32_t map);
void DsListFreeNested(int32_t list);
