// The program-wide settings of one JSON call (replacer, reviver, keep-strings)
// and the hooks, shared by the conversions and their built-ins.
#pragma once

#include "runner/core/rvalue.h"
#include "runner/lib/json.h"

// The nesting a parse reads: a value inside more than JSON_MAX_DEPTH - 1
// arrays or objects is a parse error.
constexpr int32_t JSON_MAX_DEPTH = 128;
// The nesting of arrays and objects the conversion to JSON writes, so that a
// parse reads back what it wrote: a container deeper than this is written as
// null, as one inside itself is.
constexpr int32_t JSON_MAX_WRITE_DEPTH = JSON_MAX_DEPTH - 1;
// True when a conversion since the last call left out a container for lying
// deeper than JSON_MAX_WRITE_DEPTH; clears the flag.
bool JSON_TakeTooDeep();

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
