// The options and versions of the game's extension packages, read from the
// package table (runner/vm/extension_package.h): by package index for the
// extension_* built-ins, by package and option name for native extensions.
// Main thread.
#pragma once

#include <cstdint>

#include "runner/core/rvalue.h"

// The decoded value of the package's first option of that name: a bool for
// kind 0 (true only for "True"), a real for kind 1 (parsed in single
// precision), a string for kind 2. Undefined when the package or the option
// does not exist or the kind is another. result holds no counted value.
void Extension_GetOptionValue(RValue* result, int32_t package, const char* option);
// The package's version as a new string.
void Extension_GetVersion(RValue* result, int32_t package);
// The number of the package's options as a real.
void Extension_GetOptionCount(RValue* result, int32_t package);
// A new array of the option names, in order.
void Extension_GetOptionNames(RValue* result, int32_t package);
// A new plain struct with one member per option name holding the decoded
// value of the first option of that name.
void Extension_GetOptions(RValue* result, int32_t package);
// Each of the four sets the result to undefined for a package index outside
// the table.

// The three forms native extensions call: the value (raw storage, undefined
// when no package or option has the names), the value as a real (0 when
// undefined), and as text ("" unless a string; valid until the next call).
void Extension_GetOptionByName(RValue* result, const char* extension, const char* option);
double Extension_GetOptionByNameReal(const char* extension, const char* option);
const char* Extension_GetOptionByNameText(const char* extension, const char* option);
