// The ds_map family of the JSON conversion: ds_maps and ds_lists to json-c
// objects and arrays and back, nested structures stored as marked reals.
// Holds "DsMutex" while it reads or builds structures.
#include <json-c/json.h>

#include <string>

#include "runner/core/memory_manager.h"
#include "runner/core/shared_string.h"
#include "runner/core/value_convert.h"
#include "runner/data/ds_list.h"
#include "runner/data/ds_map.h"
#include "runner/data/ds_table.h"
#include "runner/data/ds_value.h"
#include "runner/lib/json_internal.h"

namespace {

// A real index carrying a nested-structure mark.
RValue MarkedIndex(int32_t index, uint32_t mark) {
    RValue value = RValue_MakeReal(index);
    value.kind |= mark;
    return value;
}

// The stored form of one member or element: undefined for null, nested
// structures as marked indices, scalars by JSON_ScalarToValue.
void MemberToValue(RValue* out, json_object* member) {
    switch (json_object_get_type(member)) {
        case json_type_null: RValue_InitUndefined(out); break;
        case json_type_object: *out = MarkedIndex(JSON_ObjectToDsMap(member), DS_MARK_MAP); break;
        case json_type_array: *out = MarkedIndex(JSON_ArrayToDsList(member, nullptr), DS_MARK_LIST); break;
        default: JSON_ScalarToValue(out, member); break;
    }
}

// Adds the members of a JSON object to a map; keys already there keep their values.
void AddMembers(CDS_Map* map, json_object* object) {
    json_object_object_foreach(object, name, member) {
        RValue key{};
        Value_SetString(&key, name);
        RValue value;
        MemberToValue(&value, member);
        if (!map->Add(&key, &value) && (value.kind & (DS_MARK_MAP | DS_MARK_LIST)) != 0) {
            // The nested structure made for a key already present is not kept.
            Ds_DestroyWithNested((value.kind & DS_MARK_MAP) != 0 ? DS_KIND_MAP : DS_KIND_LIST,
                                 static_cast<int32_t>(value.real));
        }
        RValue_Free(&key);
        RValue_Free(&value);
    }
}

}  // namespace

json_object* DsMap_ToJSONObject(const CDS_Map* map) {
    json_object* object = json_object_new_object();
    map->ForEach([&](const DsMapPair& pair) {
        const RValue* key = &pair.key;
        std::string name;
        if (RValue_Kind(key) == VALUE_STRING && key->str != nullptr && key->str->text != nullptr) {
            name = key->str->text;
        } else {
            char* start = nullptr;
            char* position = nullptr;
            int32_t capacity = 0;
            const RValue plain = Ds_Unmarked(key);
            RValue_AppendText(&position, &start, &capacity, &plain);
            if (start != nullptr) {
                name = start;
                MemoryManager_Free(start);
            }
        }
        json_object_object_add(object, name.c_str(), JSON_ValueToObject(name.c_str(), &pair.value));
    });
    return object;
}

void DsMap_ToJSONText(int32_t index, char** text) {
    DsMutexGuard hold;
    const CDS_Map* map = DsMap_GetTable().Get(index);
    if (map == nullptr) return;
    json_object* object = DsMap_ToJSONObject(map);
    MemoryManager_Free(*text);
    *text = MemoryManager_StrDup(json_object_to_json_string(object), __FILE__, __LINE__);
    json_object_put(object);
}

int32_t JSON_TextToDsMap(const char* text, int32_t index) {
    json_object* object = text != nullptr ? JSON_ParseWhole(text) : nullptr;
    if (object == nullptr || json_object_get_type(object) != json_type_object) {
        json_object_put(object);
        return -1;
    }
    DsMutexGuard hold;
    int32_t result = -1;
    if (index < 0) {
        result = JSON_ObjectToDsMap(object);
    } else if (CDS_Map* map = DsMap_GetTable().Get(index)) {
        AddMembers(map, object);
    }
    json_object_put(object);
    return result;
}

int32_t JSON_ObjectToDsMap(json_object* object) {
    DsMutexGuard hold;
    auto* map = new CDS_Map(256);
    AddMembers(map, object);
    const int32_t index = DsMap_AllocSlot();
    DsMap_GetTable().Store(index, map);
    return index;
}

int32_t JSON_ArrayToDsList(json_object* object, const char* key) {
    json_object* array = key != nullptr ? json_object_object_get(object, key) : object;
    auto* list = new CDS_List();
    const auto length = json_object_get_type(array) == json_type_array
                            ? static_cast<int32_t>(json_object_array_length(array))
                            : 0;
    for (int32_t i = 0; i < length; ++i) {
        RValue value;
        MemberToValue(&value, json_object_array_get_idx(array, static_cast<size_t>(i)));
        list->Add(&value);
        RValue_Free(&value);
    }
    const int32_t index = DsList_AllocSlot();
    DsList_GetTable().Store(index, list);
    return index;
}
