// JSON conversion over json-c in both directions. The value family maps
// structs to JSON objects and arrays to JSON arrays (json_stringify,
// json_parse); the ds_map family maps ds_maps and ds_lists to JSON objects and
// arrays with the nested-structure marks (json_encode, json_decode). Both
// write the values JSON cannot hold (NaN, infinities, wide 64-bit integers,
// references) as special strings and read them back. Main thread, except
// that the ds_map family holds "DsMutex" while it reads or builds structures.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "runner/core/builtin_row.h"
#include "runner/core/rvalue.h"

struct json_object;
struct ZQObjectBase;

// What the conversion needs from the areas above it; null members read as
// "strict", "no asset" and "no instance handed out yet". Installed at start-up.
struct JsonHooks {
    // The strict option: text after the JSON value is an error.
    bool (*strict)() = nullptr;
    // The index of the first asset of the name with its kind, or -1.
    int32_t (*findAsset)(const char* name, int32_t* kind) = nullptr;
    // The highest instance id handed out so far.
    int32_t (*lastInstanceId)() = nullptr;
};
void JSON_SetHooks(const JsonHooks& hooks);

// A new json-c object for the value (null for JSON null), the key being the
// member name or index text the replacer in force sees (null: the top
// value). The caller puts it.
json_object* JSON_ValueToObject(const char* key, const RValue* value);
// Fills out (raw storage) from a json-c object; the key is what the reviver
// in force sees.
void JSON_ObjectToValue(RValue* out, const char* key, json_object* object);
// Parses text into out (raw storage) without raising: false on a parse error
// or extra text in strict mode, with the parser's text of it in *error when
// error is given; a null text gives true with undefined.
bool JSON_ParseString(RValue* out, const char* text, const char** error = nullptr);
// The JSON text of a value as json_stringify writes it without pretty
// printing ("null" for what JSON cannot hold).
std::string JSON_ValueToText(const RValue* value);
// A value read from JSON inside a ds structure: booleans as the reals 1 and
// 0, special strings decoded, no reviver.
void JSON_ScalarToValue(RValue* out, json_object* object);
// A new json-c object of a struct's own members (with the members of the
// prototype chain for native-class objects), in the order of its member table.
json_object* Struct_ToJSONObject(ZQObjectBase* object);

class CDS_Map;
// A new json-c object of the map's pairs in iteration order.
json_object* DsMap_ToJSONObject(const CDS_Map* map);
// Replaces *text (tracked memory, may be null) by a copy of the JSON text of
// the map of index, when that map exists.
void DsMap_ToJSONText(int32_t index, char** text);
// For index < 0 a new map from the JSON object text, answering its index;
// else adds the members to the map of index (present keys kept), answering
// -1. -1 and nothing changed when the text is no JSON object.
int32_t JSON_TextToDsMap(const char* text, int32_t index);
// A new ds_map of the object's members; its index.
int32_t JSON_ObjectToDsMap(json_object* object);
// A new ds_list of the array that is the object's member key (the object
// itself when key is null); its index.
int32_t JSON_ArrayToDsList(json_object* object, const char* key);

// A json-c tokener that allows 128 levels of nesting.
struct json_tokener* JSON_NewTokener();
// json-c's parse of a whole text with JSON_NewTokener; null on an error or
// for the JSON null.
json_object* JSON_ParseWhole(const char* text);

// The json_encode, json_decode, json_stringify and json_parse rows.
std::span<const BuiltinRow> Builtins_JsonRows();
