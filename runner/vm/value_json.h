// A small JSON writer for script values, used to print a fatal error's
// thrown value with "-jsonErrors": structs as objects, arrays, numbers,
// strings and booleans; anything else as its text or null.
#pragma once

#include <string>

#include "runner/core/rvalue.h"

// The value as pretty-printed JSON (two blanks per level). Struct members are
// listed in slot order (the order their names were first used); a struct or
// array met again inside itself is written as null. Main thread.
std::string Value_ToJson(const RValue* value);
