// The program-wide settings of one JSON call (replacer, reviver, keep-strings)
// and the hooks, shared by the conversions and their built-ins.
#pragma once

#include "runner/core/rvalue.h"
#include "runner/lib/json.h"

// The hooks installed by JSON_SetHooks.
const JsonHooks& JSON_Hooks();
// True when the strict option is on.
bool JSON_Strict();

// Sets the replacer, reviver and keep-strings flag for the life of one call
// and puts the former settings back however the call ends. Null values
// leave the setting as it is.
class JsonCallSettings {
public:
    JsonCallSettings(const RValue* replacer, const RValue* reviver, const bool* keepStrings);
    ~JsonCallSettings();
    JsonCallSettings(const JsonCallSettings&) = delete;
    JsonCallSettings& operator=(const JsonCallSettings&) = delete;

private:
    RValue replacer_;
    RValue reviver_;
    bool keepStrings_;
};

// Parses text with a new tokener into out (raw storage). Answers 0 on
// success; otherwise out is undefined and *error names the reason (json-c's
// description, or "extra characters at the end of JSON" in strict mode).
int32_t JSON_ParseInto(RValue* out, const char* text, const char** error);
