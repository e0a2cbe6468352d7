// The JSON built-ins: json_stringify and json_parse over script values,
// json_encode and json_decode over ds_maps.
#include <json-c/json.h>

#include "runner/core/arguments.h"
#include "runner/core/log.h"
#include "runner/core/shared_string.h"
#include "runner/data/ds_map.h"
#include "runner/data/ds_table.h"
#include "runner/lib/json_internal.h"

namespace {

// Prints and puts a json-c object into a string result ("null" for null).
void SetJsonText(RValue& result, json_object* object, bool pretty) {
    // The text json-c returns is held by the object itself, so the result has to be set before the
    // put that may free it.
    Value_SetString(&result, json_object_to_json_string_ext(object, pretty ? JSON_C_TO_STRING_PRETTY : 0));
    json_object_put(object);
}

void JsonStringify(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc < 1) {
        Core_RaiseError("json_stringify expects a parameter");
        return;
    }
    const bool pretty = argc >= 2 && Arg_GetBool(args, argc, 1);
    // Nothing below takes the settings as a parameter: they act by being alive during the
    // conversion, so the object must be declared before it and stay in scope.
    JsonCallSettings settings(argc >= 3 ? &args[2] : nullptr, nullptr, nullptr);
    // The first call's answer is dropped on purpose, so that the test after the conversion tells
    // only of nesting met in this call.
    JSON_TakeTooDeep();
    SetJsonText(result, JSON_ValueToObject(nullptr, &args[0]), pretty);
    if (JSON_TakeTooDeep()) {
        Core_OutputPrintf("json_stringify: values nested deeper than %d levels are written as null\n",
                          JSON_MAX_WRITE_DEPTH);
    }
}

void JsonParse(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const RValue* text = Arg_GetValue(args, argc, 0);
    if (RValue_Kind(text) != VALUE_STRING) {
        Core_RaiseError("json_parse : expects a string argument");
        return;
    }
    // An undefined reviver counts as none, which lets a script pass the third argument without
    // giving a reviver.
    const RValue* reviver = argc >= 2 && RValue_Kind(&args[1]) != VALUE_UNDEFINED ? &args[1] : nullptr;
    bool keepStrings = false;
    if (argc >= 3) keepStrings = Arg_GetBool(args, argc, 2);
    // The flag goes in as a pointer, so an absent third argument (null) stays distinct from one
    // that is false.
    JsonCallSettings settings(nullptr, reviver, argc >= 3 ? &keepStrings : nullptr);
    const char* error = nullptr;
    // Parsing goes into a local value, and the result is assigned only once no error was reported;
    // a failed parse leaves the result as it was.
    RValue parsed;
    JSON_ParseInto(&parsed, text->str != nullptr ? text->str->text : nullptr, &error);
    if (error != nullptr) {
        Core_RaiseError("JSON parse error : %s", error);
        return;
    }
    result = parsed;
}

void JsonEncode(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const auto index = static_cast<int32_t>(Arg_GetRef(args, argc, 0, static_cast<int32_t>(REF_DS_MAP), true));
    const bool pretty = argc >= 2 && Arg_GetBool(args, argc, 1);
    // Taken before the lookup and held until the text is made, so the map pointer is used only
    // under the guard.
    DsMutexGuard hold;
    const CDS_Map* map = index >= 0 ? DsMap_GetTable().Get(index) : nullptr;
    if (map == nullptr) {
        Value_SetString(&result, "");
        return;
    }
    SetJsonText(result, DsMap_ToJSONObject(map), pretty);
}

// Text holding an object becomes the map itself: {"a":1} gives a map with the key "a". Everything
// else is wrapped first, so [1,2] gives a map whose "default" is the list, the number 5 gives
// "default" 5.0, and the text null gives "default" with the string "null".
void JsonDecode(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const RValue* argument = Arg_GetValue(args, argc, 0);
    json_object* member = nullptr;
    if (RValue_Kind(argument) == VALUE_STRING) {
        const char* text = argument->str != nullptr && argument->str->text != nullptr ? argument->str->text : "";
        json_object* parsed = JSON_ParseWhole(text);
        // A failed parse is a null pointer, which json-c reports as the null type, so it takes the
        // wrapping path too.
        if (json_object_get_type(parsed) == json_type_object) {
            const int32_t index = JSON_ObjectToDsMap(parsed);
            json_object_put(parsed);
            Ds_SetHandle(&result, DS_KIND_MAP, index);
            return;
        }
        // Any other value, and text that is no JSON (or the JSON null), is
        // kept under "default".
        member = parsed != nullptr ? parsed : json_object_new_string(text);
    } else {
        member = json_object_new_double(Arg_GetReal(args, argc, 0));
    }
    json_object* wrapper = json_object_new_object();
    const bool added = json_object_object_add(wrapper, "default", member) == 0;
    // A successful add hands the member over to the wrapper; only after a failed one does it still
    // have to be released here.
    if (!added) json_object_put(member);
    const int32_t index = added ? JSON_ObjectToDsMap(wrapper) : -1;
    // Releases the member along with the wrapper, so the map must already be built. After a failed
    // add the handle is made from -1.
    json_object_put(wrapper);
    Ds_SetHandle(&result, DS_KIND_MAP, index);
}

const BuiltinRow kJsonRows[] = {
    {"json_encode", -1, JsonEncode},
    {"json_decode", 1, JsonDecode},
    {"json_stringify", -1, JsonStringify},
    {"json_parse", 1, JsonParse},
};

}  // namespace

std::span<const BuiltinRow> Builtins_JsonRows() { return kJsonRows; }
