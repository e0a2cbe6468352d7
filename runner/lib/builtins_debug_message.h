// show_debug_message and show_debug_message_ext: script text onto the debug
// console.
#pragma once

#include <span>

#include "runner/core/builtin_row.h"

// show_debug_message(value [, values...]): a string followed by more values
// is a format whose "{0}", "{1}", ... take the texts of those values; any
// other first value is printed alone as its text. One console line.
void F_ShowDebugMessage(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// show_debug_message_ext(format, array): the format expanded with the texts
// of the array's elements, printed as show_debug_message prints.
void F_ShowDebugMessageExt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// The two rows, for the miscellaneous family's table.
std::span<const BuiltinRow> Builtins_DebugMessageRows();
