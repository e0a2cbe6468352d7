#include "runner/vm/extension_options.h"

#include <string>

#include "runner/core/value_convert.h"

int32_t Extension_FindFunctionIndex(const char* name) {
    (void)name;
    return -1;  // no package table is loaded
}

void Extension_GetOptionValue(RValue* result, int32_t package, const char* option) {
    (void)package;
    (void)option;
    RValue_InitUndefined(result);
}

void Extension_GetOptionByName(RValue* result, const char* extension, const char* option) {
    const int32_t package = extension != nullptr ? Extension_FindFunctionIndex(extension) : -1;
    if (package < 0 || option == nullptr) {
        RValue_InitUndefined(result);
        return;
    }
    Extension_GetOptionValue(result, package, option);
}

double Extension_GetOptionByNameReal(const char* extension, const char* option) {
    RValue value{};
    Extension_GetOptionByName(&value, extension, option);
    const double real = RValue_Kind(&value) == VALUE_UNDEFINED ? 0.0 : RValue_ToReal(&value);
    RValue_Free(&value);
    return real;
}

const char* Extension_GetOptionByNameText(const char* extension, const char* option) {
    static std::string text;
    RValue value{};
    Extension_GetOptionByName(&value, extension, option);
    text = RValue_Kind(&value) == VALUE_STRING ? RValue_GetStringOrEmpty(&value) : "";
    RValue_Free(&value);
    return text.c_str();
}
