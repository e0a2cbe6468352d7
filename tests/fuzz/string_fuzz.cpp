// Fuzz target for the string built-ins over outside text (read from files,
// the network or saved games): the input's first four bytes give two small
// numbers, the rest is cut at NUL bytes into a text, a piece to search for,
// a replacement and a format. Each built-in runs over them; what they give
// back stays inside its string, a split joined again with its delimiter is
// the text itself, and handle_parse of any text gives a reference or nothing.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "runner/core/gc.h"
#include "runner/core/log.h"
#include "runner/core/shared_string.h"
#include "runner/core/value_array.h"
#include "runner/lib/builtins_string.h"
#include "runner/lib/builtins_type.h"
#include "runner/lib/string_text.h"
#include "runner/vm/function_registry.h"
#include "runner/vm/vm_error.h"
#include "runner/vm/vnl_exception.h"
#include "tests/support/script_runtime.h"

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

void DropLog(LogLevel, const char*, const char*, void*) {}
void DropPrint(const char*) {}

bool StartRuntime() {
    Log_SetSink(&DropLog, nullptr);
    Core_SetPrintHooks(DropPrint, DropPrint);
    if (ScriptRuntime_Start() == nullptr) return false;
    Builtins_StringConvert_Register();
    Builtins_String_Register();
    Builtins_Int64PtrHandle_Register();
    return true;
}

RValue Text(const std::string& text) {
    RValue value{};
    Value_SetString(&value, text.c_str());
    return value;
}

// Calls a registered built-in with the values (kept by the caller).
RValue Call(const char* name, std::vector<RValue> args) {
    int32_t index = -1;
    Function_FindByName(name, &index);
    const char* found = nullptr;
    BuiltinFunction function = nullptr;
    int32_t argc = 0;
    Function_GetInfo(index, &found, &function, &argc);
    RValue result{};
    RValue_InitUndefined(&result);
    try {
        function(result, nullptr, nullptr, static_cast<int>(args.size()), args.empty() ? nullptr : args.data());
    } catch (const ScriptException&) {
    }
    return result;
}

std::string TextOf(const RValue& value) {
    if (RValue_Kind(&value) != VALUE_STRING || value.str == nullptr || value.str->text == nullptr) return "";
    Check(std::strlen(value.str->text) == static_cast<size_t>(SharedString_Length(value.str)));
    return value.str->text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool started = StartRuntime();
    if (!started || size < 4 || size > 1 << 14) return 0;
    g_VMErrorState.suppressed = true;
    const double first = static_cast<int8_t>(data[0]) * (data[1] & 0x0F);
    const double second = static_cast<int8_t>(data[2]) * (data[3] & 0x0F);
    std::vector<std::string> parts(4);
    size_t part = 0;
    for (size_t i = 4; i < size; ++i) {
        if (data[i] == 0) {
            if (++part == parts.size()) break;
            continue;
        }
        parts[part].push_back(static_cast<char>(data[i]));
    }
    const std::string& text = parts[0];
    const std::string& sub = parts[1];
    const std::string& replacement = parts[2];
    const std::string& format = parts[3];
    RValue t = Text(text), s = Text(sub), r = Text(replacement), f = Text(format);
    const RValue a = RValue_MakeReal(first), b = RValue_MakeReal(second);

    const struct {
        const char* name;
        std::vector<RValue> args;
    } calls[] = {
        {"string_length", {t}}, {"string_char_at", {t, a}}, {"string_ord_at", {t, a}},
        {"string_byte_at", {t, a}}, {"string_set_byte_at", {t, a, b}}, {"string_copy", {t, a, b}},
        {"string_insert", {s, t, a}}, {"string_delete", {t, a, b}}, {"string_pos", {s, t}},
        {"string_pos_ext", {s, t, a}}, {"string_last_pos", {s, t}}, {"string_last_pos_ext", {s, t, a}},
        {"string_count", {s, t}}, {"string_replace", {t, s, r}}, {"string_replace_all", {t, s, r}},
        {"string_repeat", {t, RValue_MakeReal(data[1] & 7)}}, {"string_lower", {t}}, {"string_upper", {t}},
        {"string_digits", {t}}, {"string_letters", {t}}, {"string_lettersdigits", {t}},
        {"string_hash_to_newline", {t}}, {"string_trim", {t}}, {"string_trim_start", {t}},
        {"string_trim_end", {t}}, {"string_starts_with", {t, s}}, {"string_ends_with", {t, s}},
        {"string", {f, t, s, a}}, {"@@string@@", {f, t, s}}, {"string_format", {a, b, RValue_MakeReal(data[3] % 40)}},
        {"string_foreach", {t, RValue_MakeReal(-1), a, b}}, {"ord", {t}}, {"chr", {a}}, {"ansi_char", {a}},
        {"handle_parse", {t}},
    };
    for (const auto& call : calls) {
        RValue result = Call(call.name, call.args);
        TextOf(result);
        if (std::strcmp(call.name, "handle_parse") == 0) {
            Check(RValue_Kind(&result) == VALUE_REF || RValue_Kind(&result) == VALUE_UNDEFINED);
        }
        RValue_Free(&result);
    }

    // A split joined again with its delimiter is the text.
    if (!sub.empty()) {
        RValue pieces = Call("string_split", {t, s});
        Check(RValue_Kind(&pieces) == VALUE_ARRAY);
        RValue joined = Call("string_join_ext", {s, pieces});
        Check(TextOf(joined) == text.substr(0, std::strlen(text.c_str())));
        RValue_Free(&joined);
        RValue_Free(&pieces);
    }
    RValue copied = Call("string_copy", {t, a, b});
    // Counted as the built-ins walk (by lead bytes), which for malformed
    // text may differ from UTF8_Length's count of non-continuation bytes.
    const std::string copy = TextOf(copied);
    double walked = 0;
    for (const char* p = copy.c_str(); *p != '\0'; p = String_NextChar(p)) ++walked;
    Check(walked <= (second > 0 ? second : 0));
    RValue_Free(&copied);

    for (RValue* value : {&t, &s, &r, &f}) RValue_Free(value);
    g_VMErrorState = VMErrorState{};
    GC_CollectAll();
    return 0;
}
