// Fuzz target for the JSON readers: the input is text handed to json_parse's
// conversion (structs, arrays, special strings, references) and to
// json_decode (ds_maps and ds_lists); whatever either builds is written out
// again, as json_stringify and json_encode would.
#include <json-c/json.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "runner/core/gc.h"
#include "runner/core/log.h"
#include "runner/core/shared_string.h"
#include "runner/data/ds_value.h"
#include "runner/lib/json.h"
#include "runner/vm/script_object.h"
#include "runner/vm/vm_error.h"
#include "tests/support/script_runtime.h"

namespace {

void DropLog(LogLevel, const char*, const char*, void*) {}
void DropPrint(const char*) {}

bool StartRuntime() {
    Log_SetSink(&DropLog, nullptr);
    Core_SetPrintHooks(DropPrint, DropPrint);
    return ScriptRuntime_Start() != nullptr;
}

BuiltinFunction Row(const char* name) {
    for (const BuiltinRow& row : Builtins_JsonRows()) {
        if (std::string(row.name) == name) return row.function;
    }
    return nullptr;
}

// Writes the value out again the way json_stringify does.
void Rewrite(const RValue* value) {
    json_object* object = JSON_ValueToObject(nullptr, value);
    json_object_to_json_string_ext(object, JSON_C_TO_STRING_PRETTY);
    json_object_put(object);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool started = StartRuntime();
    static const BuiltinFunction decode = Row("json_decode");
    static const BuiltinFunction encode = Row("json_encode");
    if (!started || size > 1 << 14) return 0;
    g_VMErrorState.suppressed = true;
    const std::string text(reinterpret_cast<const char*>(data), size);

    RValue parsed;
    JSON_ParseString(&parsed, text.c_str());
    Rewrite(&parsed);
    RValue_Free(&parsed);

    RValue argument{};
    Value_SetString(&argument, text.c_str());
    RValue map{};
    RValue_InitUndefined(&map);
    decode(map, nullptr, nullptr, 1, &argument);
    RValue encoded{};
    RValue_InitUndefined(&encoded);
    encode(encoded, nullptr, nullptr, 1, &map);
    RValue_Free(&encoded);
    RValue_Free(&argument);

    DS_FreeAll();
    // Every struct of the input is garbage now, the shared prototypes too:
    // they are made again for the next input.
    GC_CollectAll();
    Object_ForgetPrototypes();
    return 0;
}
