// The value family of the JSON conversion: script values to json-c objects
// (structs as objects, arrays as arrays, marked ds structures through their
// tables) and back (objects as "___struct___" structs), with the special
// strings, the replacer and reviver of the call and the recursion guard.
#include <json-c/json.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runner/core/gc.h"
#include "runner/core/object.h"
#include "runner/core/reference.h"
#include "runner/core/shared_string.h"
#include "runner/core/value_array.h"
#include "runner/core/value_convert.h"
#include "runner/core/value_hooks.h"
#include "runner/data/buffer_table.h"
#include "runner/data/ds_list.h"
#include "runner/data/ds_map.h"
#include "runner/data/ds_table.h"
#include "runner/data/ds_value.h"
#include "runner/lib/json_internal.h"
#include "runner/vm/builtins_struct.h"
#include "runner/vm/code_variable.h"
#include "runner/vm/script_object.h"
#include "runner/vm/vm_call.h"

namespace {

// Until JSON_SetHooks runs, the members are null, and each use tests for that.
JsonHooks g_hooks;
// Undefined is not callable, so conversions skip the replacer and reviver until a JsonCallSettings
// installs one.
RValue g_replacer{.v64 = 0, .flags = 0, .kind = VALUE_UNDEFINED};
RValue g_reviver{.v64 = 0, .flags = 0, .kind = VALUE_UNDEFINED};
// Set, it makes JSON_ObjectToValue keep special strings as plain text; JSON_ScalarToValue does not
// look at it.
bool g_keepStrings = false;

// Convert writes these marks and StringToValue compares whole strings with them, so a changed mark
// would make texts already written read back as plain strings.
constexpr const char* kNaN = "@@nan$$";
constexpr const char* kInfinity = "@@infinity$$";
constexpr const char* kNegativeInfinity = "@@-infinity$$";
// The group is the top byte of a reference type (type >> 24). It decides whether the text between
// the brackets is an asset name or a number.
constexpr uint32_t kGroupAssets = 0x01;
constexpr uint32_t kGroupStructures = 0x02;
constexpr uint32_t kGroupInstances = 0x04;
constexpr uint32_t kGroupObjects = 0x08;

// Calls a replacer or reviver with the key and a copy of the value; the
// result replaces *value.
void CallWithKey(const RValue* function, const char* key, RValue* value) {
    RValue args[2];
    RValue_InitUndefined(&args[0]);
    Value_SetString(&args[0], key != nullptr ? key : "");
    // The function gets its own copy, so *value stays valid until the call has returned. Only then
    // is it freed, and the result moves in without a further copy, which is why result itself is
    // not freed here. A function that returns nothing leaves undefined.
    RValue_CopyConstruct(&args[1], value);
    RValue result;
    RValue_InitUndefined(&result);
    Method_CallValue(GC_GlobalObject(), &result, function, 2, args);
    RValue_Free(&args[0]);
    RValue_Free(&args[1]);
    RValue_Free(value);
    *value = result;
}

// Containers open on the way down to the value being converted, and whether
// one was left out for lying deeper than a parse reads back.
int32_t g_depth = 0;
// Stays set until JSON_TakeTooDeep reads it. A cycle is also written as null but does not set it.
bool g_tooDeep = false;

// Enters a container into the visited set for the life of the scope; false
// when it was already there (a cycle) or lies deeper than JSON_MAX_WRITE_DEPTH
// (json_parse could not read it back; a long chain would run off the stack).
class Visit {
public:
    // With 127 containers open, the next one is refused: 127 nested arrays are written whole, and
    // a 128th inside them becomes null.
    explicit Visit(const void* address) : address_(address) {
        if (g_depth >= JSON_MAX_WRITE_DEPTH) {
            g_tooDeep = true;
            return;
        }
        // The set holds just the containers open above this one, because the destructor takes each
        // out again. An array met twice side by side is therefore written twice; only one inside
        // itself is refused.
        entered_ = !VisitedSet_Contains(address);
        if (!entered_) return;
        VisitedSet_Insert(address);
        ++g_depth;
    }
    ~Visit() {
        // A refused visit must not remove the address: in a cycle the entry belongs to the outer
        // visit, which is still open.
        if (!entered_) return;
        VisitedSet_Remove(address_);
        --g_depth;
    }
    Visit(const Visit&) = delete;
    Visit& operator=(const Visit&) = delete;
    bool Entered() const { return entered_; }

private:
    const void* address_;
    bool entered_ = false;
};

// Callers pass c_str() of the temporary straight into a call; it lives until that full expression
// ends, so the key must not be kept for longer.
std::string IndexKey(int32_t index) { return std::to_string(index); }

// Builds "@ref ", the type name and the bracketed part, such as "(5)" for index 5. RefFromText
// takes the same form apart, so the two must change together.
json_object* RefToObject(const RValue* value) {
    const uint32_t type = RValue_RefType(value);
    const int32_t index = RValue_RefIndex(value);
    std::string text = "@ref ";
    text += RefType_Name(static_cast<int32_t>(type));
    switch (type >> 24) {
        case kGroupAssets: {
            // Assets are written by name, not index, and looked up by name on reading. An asset
            // without a name gets "-1" between the brackets.
            const ValueHooks& hooks = Value_Hooks();
            const char* name = hooks.assetName != nullptr
                                   ? hooks.assetName(index, static_cast<int32_t>(type - REF_ASSET_BASE))
                                   : nullptr;
            text += "(";
            text += name != nullptr ? name : "-1";
            text += ")";
            break;
        }
        case kGroupStructures:
        case kGroupInstances:
        case kGroupObjects:
            text += '(';
            text += std::to_string(index);
            text += ')';
            break;
        // Other groups get no brackets, and RefFromText answers undefined for such text.
        default: break;
    }
    return json_object_new_string(text.c_str());
}

json_object* ListToObject(const CDS_List* list) {
    json_object* array = json_object_new_array();
    for (int32_t i = 0; i < list->Size(); ++i) {
        // The array takes over the new object. A null one is added as well, so later items keep
        // their index.
        json_object_array_add(array, JSON_ValueToObject(IndexKey(i).c_str(), list->GetItem(i)));
    }
    return array;
}

// A missing record is an empty array, while a refused visit is JSON null; the two look different
// in the text.
json_object* ArrayToObject(ValueArray* record) {
    if (record == nullptr) return json_object_new_array();
    Visit visit(record);
    if (!visit.Entered()) return nullptr;
    json_object* array = json_object_new_array();
    for (int32_t i = 0; i < record->length; ++i) {
        json_object_array_add(array, JSON_ValueToObject(IndexKey(i).c_str(), &record->items[i]));
    }
    return array;
}

json_object* Int64ToObject(int64_t number) {
    // Values in this range are written as plain JSON integers; 2147483647 already takes the double
    // path below.
    if (number >= -2147483647 && number <= 2147483646) return json_object_new_int(static_cast<int32_t>(number));
    const auto real = static_cast<double>(number);
    // Doubles reach 2^63 exactly, which no int64 holds: that one is not exact.
    if (real < 9223372036854775808.0 && static_cast<int64_t>(real) == number) return json_object_new_double(real);
    char text[48];
    // The bits are written unsigned, so a negative number shows as 16 hexadecimal digits;
    // StringToValue reads them back the same way.
    std::snprintf(text, sizeof text, "@i64@%llx$i64$", static_cast<unsigned long long>(number));
    return json_object_new_string(text);
}

json_object* MarkedToObject(const RValue* value, int32_t kind) {
    const RValue index = Ds_Unmarked(value);
    // The mark is taken off first, leaving a plain index to resolve. A structure that no longer
    // exists becomes JSON null.
    const int32_t slot = Ds_ResolveHandle(&index, 1, 0, kind, false);
    if (slot < 0) return nullptr;
    if (kind == DS_KIND_MAP) {
        const CDS_Map* map = DsMap_GetTable().Get(slot);
        if (map == nullptr) return nullptr;
        Visit visit(map);
        return visit.Entered() ? DsMap_ToJSONObject(map) : nullptr;
    }
    const CDS_List* list = DsList_GetTable().Get(slot);
    if (list == nullptr) return nullptr;
    Visit visit(list);
    return visit.Entered() ? ListToObject(list) : nullptr;
}

json_object* Convert(const RValue* value) {
    // The marks come before the switch on the kind: a nested structure is stored as a real index
    // with a mark bit, and the VALUE_REAL case would write it as a bare number.
    if ((value->kind & DS_MARK_MAP) != 0) return MarkedToObject(value, DS_KIND_MAP);
    if ((value->kind & DS_MARK_LIST) != 0) return MarkedToObject(value, DS_KIND_LIST);
    switch (RValue_Kind(value)) {
        case VALUE_REAL:
            if (std::isnan(value->real)) return json_object_new_string(kNaN);
            if (std::isinf(value->real)) return json_object_new_string(value->real > 0 ? kInfinity : kNegativeInfinity);
            return json_object_new_double(value->real);
        case VALUE_STRING:
            return json_object_new_string(value->str != nullptr && value->str->text != nullptr ? value->str->text : "");
        case VALUE_ARRAY: return ArrayToObject(value->arr);
        case VALUE_PTR: {
            if (value->ptr == nullptr) return nullptr;
            char text[32];
            // StringToValue knows no pointer form, so this reads back as a plain string.
            std::snprintf(text, sizeof text, "%p", value->ptr);
            return json_object_new_string(text);
        }
        case VALUE_OBJECT: {
            if (value->obj == nullptr) return nullptr;
            Visit visit(value->obj);
            return visit.Entered() ? Struct_ToJSONObject(value->obj) : nullptr;
        }
        case VALUE_INT32: return json_object_new_int(value->v32);
        case VALUE_INT64: return Int64ToObject(value->v64);
        case VALUE_BOOL: return json_object_new_boolean(value->real != 0.0);
        case VALUE_REF: return RefToObject(value);
        // Undefined and other kinds without a case become JSON null.
        default: return nullptr;
    }
}

// Whether a reference of a structure, instance or engine-object type names
// something that exists.
bool RefExists(uint32_t type, int32_t index) {
    switch (type) {
        case REF_DS_LIST: return Ds_Exists(DS_KIND_LIST, index);
        case REF_DS_MAP: return Ds_Exists(DS_KIND_MAP, index);
        case REF_DS_GRID: return Ds_Exists(DS_KIND_GRID, index);
        case REF_DS_QUEUE: return Ds_Exists(DS_KIND_QUEUE, index);
        case REF_DS_STACK: return Ds_Exists(DS_KIND_STACK, index);
        case REF_DS_PRIORITY: return Ds_Exists(DS_KIND_PRIORITY, index);
        case REF_INSTANCE: {
            // Without the hook the last id is 0, so no id from 100000 up passes and only -4 is
            // accepted.
            const int32_t last = g_hooks.lastInstanceId != nullptr ? g_hooks.lastInstanceId() : 0;
            return index == -4 || (index >= 100000 && index <= last);
        }
        // Only the range of the slot number is tested, not what the slot holds.
        case REF_BUFFER: return index >= 0 && index < Buffer_SlotCount();
        // A type without a case here is taken as it stands.
        default: return true;
    }
}

// The value of an "@ref " string; undefined when it names no known type.
void RefFromText(RValue* out, const char* text) {
    // Set first, so each early return below answers undefined.
    RValue_InitUndefined(out);
    const char* open = std::strchr(text, '(');
    if (open == nullptr) return;
    const std::string name(text, static_cast<size_t>(open - text));
    const int32_t code = RefType_FromName(name.c_str());
    if (code < 0) return;
    const auto type = static_cast<uint32_t>(code);
    const char* close = std::strchr(open + 1, ')');
    // Without a closing bracket, the rest of the text counts as the inside.
    const std::string inside = close != nullptr ? std::string(open + 1, close) : std::string(open + 1);
    const uint32_t group = type >> 24;
    int32_t index = -1;
    if (group == kGroupAssets) {
        int32_t kind = -1;
        const int32_t found = g_hooks.findAsset != nullptr ? g_hooks.findAsset(inside.c_str(), &kind) : -1;
        // The name must belong to an asset of the kind the reference states. If the name is
        // unknown or belongs to another kind, the result is still a reference, with index -1.
        if (found >= 0 && static_cast<uint32_t>(kind) + REF_ASSET_BASE == type) index = found;
    } else if (group == kGroupStructures || group == kGroupInstances || group == kGroupObjects) {
        // Text without leading digits parses as 0, which then has to pass RefExists like any other
        // index.
        const auto parsed = static_cast<int32_t>(std::strtol(inside.c_str(), nullptr, 10));
        // An index that names nothing becomes -4 for an instance and -1 for the rest; the type is
        // kept either way.
        index = RefExists(type, parsed) ? parsed : type == REF_INSTANCE ? -4 : -1;
    } else {
        return;
    }
    out->v64 = RValue_MakeRef(type, static_cast<uint32_t>(index));
    out->kind = VALUE_REF;
}

// The length test comes first, so the comparison cannot start before the text.
bool EndsWith(const char* text, size_t length, const char* tail) {
    const size_t n = std::strlen(tail);
    return length >= n && std::memcmp(text + length - n, tail, n) == 0;
}

// A JSON string read back: the special strings decoded unless keep is set.
void StringToValue(RValue* out, const char* text, bool keep) {
    RValue_InitUndefined(out);
    // Every special string starts with '@', so ordinary strings leave here after a single
    // character test.
    if (keep || text == nullptr || text[0] != '@') {
        Value_SetString(out, text);
        return;
    }
    const size_t length = std::strlen(text);
    if (std::strncmp(text, "@ref ", 5) == 0) {
        RefFromText(out, text + 5);
    } else if (std::strncmp(text, "@i64@", 5) == 0 && length > 10 && EndsWith(text, length, "$i64$")) {
        // The two marks take 5 characters each, hence the length above 10 for at least one digit.
        // "@i64@ff$i64$" has 12 characters, leaving "ff", which is 255.
        const std::string digits(text + 5, length - 10);
        // Parsed unsigned because negative numbers were written as their 64-bit pattern; a signed
        // parse would clamp them at the largest int64.
        RValue_InitInt64(out, static_cast<int64_t>(std::strtoull(digits.c_str(), nullptr, 16)));
    } else if (std::strcmp(text, kNaN) == 0) {
        RValue_InitReal(out, NAN);
    } else if (std::strcmp(text, kInfinity) == 0) {
        RValue_InitReal(out, INFINITY);
    } else if (std::strcmp(text, kNegativeInfinity) == 0) {
        RValue_InitReal(out, -INFINITY);
    } else {
        Value_SetString(out, text);
    }
}

// JSON numbers of int type: wide ones stay int64, the rest become reals.
void IntToValue(RValue* out, json_object* object) {
    const int64_t number = json_object_get_int64(object);
    // The range is symmetric: 2147483647 and -2147483647 become reals, while 2147483648 and
    // -2147483648 stay int64.
    if (number > 2147483647 || number < -2147483647) RValue_InitInt64(out, number);
    else RValue_InitReal(out, static_cast<double>(number));
}

void NewJsonStruct(RValue* out) {
    Value_NewScriptStruct(out);
    VM_SetStructName(out->obj, "___struct___");
}

}  // namespace

void JSON_SetHooks(const JsonHooks& hooks) { g_hooks = hooks; }
const JsonHooks& JSON_Hooks() { return g_hooks; }
bool JSON_Strict() { return g_hooks.strict == nullptr || g_hooks.strict(); }

// The members take over the old globals bit for bit, and with them their ownership. The globals
// must then get copies of their own, even where a setting stays the same, because the destructor
// frees them in either case. Objects of this class must end in the reverse order of their making,
// as nested scopes do.
JsonCallSettings::JsonCallSettings(const RValue* replacer, const RValue* reviver, const bool* keepStrings)
    : replacer_(g_replacer), reviver_(g_reviver), keepStrings_(g_keepStrings) {
    if (replacer != nullptr) RValue_CopyConstruct(&g_replacer, replacer);
    else RValue_CopyConstruct(&g_replacer, &replacer_);
    if (reviver != nullptr) RValue_CopyConstruct(&g_reviver, reviver);
    else RValue_CopyConstruct(&g_reviver, &reviver_);
    if (keepStrings != nullptr) g_keepStrings = *keepStrings;
}

JsonCallSettings::~JsonCallSettings() {
    // Freed before the old values go back; the other way round would free the settings of the
    // enclosing call.
    RValue_Free(&g_replacer);
    RValue_Free(&g_reviver);
    g_replacer = replacer_;
    g_reviver = reviver_;
    g_keepStrings = keepStrings_;
}

json_object* JSON_ValueToObject(const char* key, const RValue* value) {
    if (RValue_IsCallable(&g_replacer)) {
        RValue replaced;
        // The replacer works on a copy, so the caller's value stays unchanged. It runs before the
        // members are converted, so it sees a container whole, and then each member of whatever it
        // returned.
        RValue_CopyConstruct(&replaced, value);
        CallWithKey(&g_replacer, key, &replaced);
        // For the top value the lock is taken after the replacer has run. Members are converted
        // inside the outer call, which already holds it, so the lock has to allow the same thread
        // to enter again.
        DsMutexGuard hold;
        json_object* object = Convert(&replaced);
        RValue_Free(&replaced);
        return object;
    }
    DsMutexGuard hold;
    return Convert(value);
}

json_object* Struct_ToJSONObject(ZQObjectBase* object) {
    json_object* result = json_object_new_object();
    // Structs and instances stop at their own members; other objects also walk the prototype
    // chain.
    const bool ownOnly = object->objectKind == OBJECT_KIND_STRUCT || object->objectKind == OBJECT_KIND_INSTANCE;
    for (ZQObjectBase* holder = object; holder != nullptr; holder = ownOnly ? nullptr : holder->prototype) {
        const VarMap* map = holder->members;
        for (int32_t i = 0; map != nullptr && i < map->capacity; ++i) {
            const VarMapEntry& entry = map->entries[i];
            // The table is walked by slot, so empty slots, unset members and the hidden slot are
            // passed over. Members come out in table order, which need not be the order they were
            // added.
            if (entry.hash == 0 || entry.cell == nullptr || RValue_Kind(entry.cell) == VALUE_UNSET ||
                entry.slot == STRUCT_HIDDEN_SLOT) {
                continue;
            }
            const char* name = Variable_NameOf(nullptr, entry.slot);
            // The object nearest the start of the chain wins: a prototype's member of a name
            // already written is skipped.
            if (name == nullptr || json_object_object_get_ex(result, name, nullptr)) continue;
            RValue read;
            RValue_InitUndefined(&read);
            // The read is made for the object the walk started from, even when the cell lies in
            // one of its prototypes.
            Accessor_Get(&read, entry.cell, object, ARRAY_NO_INDEX);
            json_object_object_add(result, name, JSON_ValueToObject(name, &read));
            RValue_Free(&read);
        }
    }
    return result;
}

void JSON_ObjectToValue(RValue* out, const char* key, json_object* object) {
    RValue_InitUndefined(out);
    switch (json_object_get_type(object)) {
        case json_type_null: break;
        case json_type_boolean: RValue_InitBool(out, json_object_get_boolean(object) != 0); break;
        case json_type_double: RValue_InitReal(out, json_object_get_double(object)); break;
        case json_type_int: IntToValue(out, object); break;
        case json_type_object: {
            // The struct is made before its members, so an empty JSON object still gives a struct.
            NewJsonStruct(out);
            json_object_object_foreach(object, name, member) {
                RValue value;
                JSON_ObjectToValue(&value, name, member);
                out->obj->AddRValueByName(name, &value, PROPERTY_ALL);
                RValue_Free(&value);
            }
            break;
        }
        case json_type_array: {
            const auto length = static_cast<int32_t>(json_object_array_length(object));
            Array_FromReals(out, nullptr, 0);
            // Filled from the last index down, so the first store already reaches the final
            // length. A reviver therefore sees the elements in reverse: for three elements the
            // keys are "2", "1", "0".
            for (int32_t i = length - 1; i >= 0; --i) {
                RValue value;
                JSON_ObjectToValue(&value, IndexKey(i).c_str(), json_object_array_get_idx(object, static_cast<size_t>(i)));
                Array_SetElement(out, &value, nullptr, i);
                RValue_Free(&value);
            }
            break;
        }
        case json_type_string: StringToValue(out, json_object_get_string(object), g_keepStrings); break;
    }
    // Runs after the members are done, so the reviver works from the inside out and sees the top
    // value last. What it returns replaces the value in its container.
    if (RValue_IsCallable(&g_reviver)) CallWithKey(&g_reviver, key, out);
}

// Null, objects and arrays give undefined here; MemberToValue in the ds_map family handles those
// before it calls this.
void JSON_ScalarToValue(RValue* out, json_object* object) {
    RValue_InitUndefined(out);
    switch (json_object_get_type(object)) {
        case json_type_boolean: RValue_InitReal(out, json_object_get_boolean(object) != 0 ? 1 : 0); break;
        case json_type_double: RValue_InitReal(out, json_object_get_double(object)); break;
        case json_type_int: IntToValue(out, object); break;
        case json_type_string: StringToValue(out, json_object_get_string(object), false); break;
        default: break;
    }
}

json_tokener* JSON_NewTokener() { return json_tokener_new_ex(JSON_MAX_DEPTH); }

bool JSON_TakeTooDeep() {
    const bool tooDeep = g_tooDeep;
    g_tooDeep = false;
    return tooDeep;
}

// Takes the first JSON value and ignores text after it, whatever the strict option says. The
// caller owns the result and releases it with json_object_put.
json_object* JSON_ParseWhole(const char* text) {
    json_tokener* tokener = JSON_NewTokener();
    if (tokener == nullptr) return nullptr;
    // Length -1 makes json-c read up to and including the zero byte, which is what ends a bare
    // number such as 12.
    json_object* object = json_tokener_parse_ex(tokener, text, -1);
    if (object != nullptr && json_tokener_get_error(tokener) != json_tokener_success) {
        json_object_put(object);
        object = nullptr;
    }
    json_tokener_free(tokener);
    return object;
}

int32_t JSON_ParseInto(RValue* out, const char* text, const char** error) {
    RValue_InitUndefined(out);
    *error = nullptr;
    if (text == nullptr) return 0;
    json_tokener* tokener = JSON_NewTokener();
    if (tokener == nullptr) {
        *error = "out of memory";
        return -1;
    }
    json_object* object = json_tokener_parse_ex(tokener, text, -1);
    // A null object can mean the JSON null or a failed parse; only this status tells them apart.
    // For the JSON null, out stays undefined and the answer is 0.
    const json_tokener_error status = json_tokener_get_error(tokener);
    if (object != nullptr) {
        // A comment running to the end of the text takes json-c past the
        // terminating NUL: the rest never starts beyond it.
        const char* rest = text + std::min(json_tokener_get_parse_end(tokener), std::strlen(text));
        while (*rest == ' ' || *rest == '\t' || *rest == '\n' || *rest == '\r' || *rest == '\f' || *rest == '\v') ++rest;
        // Only white space may follow in strict mode. The test comes before the conversion, so a
        // refused text builds no structs and runs no reviver.
        if (JSON_Strict() && *rest != '\0') {
            *error = "extra characters at the end of JSON";
        } else {
            JSON_ObjectToValue(out, "", object);
        }
        // The converted value shares nothing with the parsed tree that would need it kept.
        json_object_put(object);
    } else if (status != json_tokener_success) {
        *error = json_tokener_error_desc(status);
    }
    // The error texts are constants, not tokener memory, so *error stays valid after this.
    json_tokener_free(tokener);
    return *error == nullptr ? 0 : -1;
}

std::string JSON_ValueToText(const RValue* value) {
    json_object* object = JSON_ValueToObject(nullptr, value);
    // json-c owns the returned text and frees it with the object, so it is copied before the put.
    // A null object gives "null".
    std::string text = json_object_to_json_string_ext(object, 0);
    json_object_put(object);
    return text;
}

bool JSON_ParseString(RValue* out, const char* text, const char** error) {
    // JSON_ParseInto writes its error unconditionally, so it gets a local pointer even when the
    // caller asked for none.
    const char* reason = nullptr;
    const bool parsed = JSON_ParseInto(out, text, &reason) == 0;
    if (error != nullptr) *error = reason;
    return parsed;
}
