// The options of the game's extension packages as native extensions ask for
// them: by extension name and option name. The package table is read from
// the game data by the extension loader; until it is, there are no packages
// and every lookup answers undefined. Main thread.
#pragma once

#include <cstdint>

#include "runner/core/rvalue.h"

// The index of the first package whose name equals the text byte for byte;
// -1 when none.
int32_t Extension_FindFunctionIndex(const char* name);
// The option's value for a package index: undefined when the package or the
// option does not exist.
void Extension_GetOptionValue(RValue* result, int32_t package, const char* option);

// The three forms native extensions call: the value (raw storage, undefined
// when no package or option has the names), the value as a real (0 when
// undefined), and as text ("" unless a string; valid until the next call).
void Extension_GetOptionByName(RValue* result, const char* extension, const char* option);
double Extension_GetOptionByNameReal(const char* extension, const char* option);
const char* Extension_GetOptionByNameText(const char* extension, const char* option);
