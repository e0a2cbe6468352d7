// The option reads over the package table: one option's decoded value, and
// the package-wide forms the extension_* built-ins answer with.
#include "runner/vm/extension_options.h"

#include <cstdlib>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "runner/core/base64.h"
#include "runner/core/object.h"
#include "runner/core/shared_string.h"
#include "runner/core/value_convert.h"
#include "runner/vm/builtins_struct.h"
#include "runner/vm/extension_package.h"
#include "runner/vm/script_object.h"

namespace {

// The scan runs in list order and stops at the first exact match, so of two options sharing a name
// the earlier one answers. Extension_GetOptions keeps the same rule with its set of names, and the
// two must agree.
const CExtensionOption* FirstOption(const CExtensionPackage& package, const char* name) {
    for (int32_t i = 0; i < package.options.Count(); ++i) {
        const CExtensionOption* option = package.options.At(i);
        if (option->name == name) return option;
    }
    return nullptr;
}

// The option's value decoded from base64 into a zero-filled block of
// (length * 3) / 4 + 4 bytes, read as text: its kind decides the value.
void Decode(const CExtensionOption& option, RValue* result) {
    RValue_InitUndefined(result);
    // Base64 turns 4 characters into at most 3 bytes, so 8 characters give a block of 8 * 3 / 4 +
    // 4 = 10 bytes for at most 6 decoded ones. The zeros left behind them end the text for the
    // reads below.
    std::vector<char> block(option.value.size() * 3 / 4 + 4, '\0');
    Base64_Decode(option.value.c_str(), block.data(), int64_t(block.size()), true);
    const char* text = block.data();
    switch (option.kind) {
    case EXTENSION_OPTION_BOOL:
        // The comparison is exact, so "true" and "1" both give false.
        RValue_InitBool(result, std::string(text) == "True");
        break;
    case EXTENSION_OPTION_REAL:
        // Text that does not start with a number parses as 0. The detour through float shows in
        // the result: "0.1" becomes about 0.100000001.
        RValue_InitReal(result, double(std::strtof(text, nullptr)));
        break;
    case EXTENSION_OPTION_STRING:
        Value_SetString(result, text);
        break;
    // Any other kind keeps the undefined set at the top.
    default:
        break;
    }
}

}  // namespace

void Extension_GetOptionValue(RValue* result, int32_t package, const char* option) {
    RValue_InitUndefined(result);
    const CExtensionPackage* p = Extension_Package(package);
    // A missing package, a null name and an unknown option all end in a null record here, which
    // leaves the result undefined.
    const CExtensionOption* found = p != nullptr && option != nullptr ? FirstOption(*p, option) : nullptr;
    if (found != nullptr) Decode(*found, result);
}

void Extension_GetVersion(RValue* result, int32_t package) {
    RValue_InitUndefined(result);
    if (const CExtensionPackage* p = Extension_Package(package)) Value_SetString(result, p->version.c_str());
}

void Extension_GetOptionCount(RValue* result, int32_t package) {
    RValue_InitUndefined(result);
    // A package without options answers 0, which callers can tell from the undefined of a missing
    // package.
    if (const CExtensionPackage* p = Extension_Package(package)) RValue_InitReal(result, p->options.Count());
}

void Extension_GetOptionNames(RValue* result, int32_t package) {
    RValue_InitUndefined(result);
    const CExtensionPackage* p = Extension_Package(package);
    if (p == nullptr) return;
    std::vector<const char*> names;
    // The pointers refer to the strings inside the options, so the package must stay unchanged
    // until the array is built. Repeated names are listed each time, so this array can be longer
    // than the struct of Extension_GetOptions has members.
    for (int32_t i = 0; i < p->options.Count(); ++i) names.push_back(p->options.At(i)->name.c_str());
    Array_FromTexts(*result, names);
}

void Extension_GetOptions(RValue* result, int32_t package) {
    RValue_InitUndefined(result);
    const CExtensionPackage* p = Extension_Package(package);
    if (p == nullptr) return;
    Value_NewScriptStruct(result);
    // Of options sharing a name the first gives the value; the names met are
    // kept so that the struct costs one pass over the package's options.
    std::unordered_set<std::string_view> added;
    for (int32_t i = 0; i < p->options.Count(); ++i) {
        const CExtensionOption& option = *p->options.At(i);
        const char* name = option.name.c_str();
        // The set holds views of the option names, not copies; they stay valid because the package
        // outlives the loop.
        if (!added.insert(option.name).second) continue;
        RValue value{};
        Decode(option, &value);
        result->obj->AddRValueByName(name, &value, 0);
        // Decode may have put a string in the local value, so it is released in each round.
        RValue_Free(&value);
    }
}

void Extension_GetOptionByName(RValue* result, const char* extension, const char* option) {
    const int32_t package = extension != nullptr ? Extension_FindPackage(extension) : -1;
    if (package < 0 || option == nullptr) {
        RValue_InitUndefined(result);
        return;
    }
    Extension_GetOptionValue(result, package, option);
}

double Extension_GetOptionByNameReal(const char* extension, const char* option) {
    RValue value{};
    Extension_GetOptionByName(&value, extension, option);
    // Undefined is answered before the conversion is reached; a bool or string option still goes
    // through RValue_ToReal.
    const double real = RValue_Kind(&value) == VALUE_UNDEFINED ? 0.0 : RValue_ToReal(&value);
    RValue_Free(&value);
    return real;
}

const char* Extension_GetOptionByNameText(const char* extension, const char* option) {
    // The static string owns the returned characters, because the value they come from is released
    // before the return.
    static std::string text;
    RValue value{};
    Extension_GetOptionByName(&value, extension, option);
    // A real or bool option is not converted to text here; it gives "".
    text = RValue_Kind(&value) == VALUE_STRING ? RValue_GetStringOrEmpty(&value) : "";
    RValue_Free(&value);
    return text.c_str();
}
