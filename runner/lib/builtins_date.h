// The date built-ins, as rows that the miscellaneous family's table enters
// at their places.
#pragma once

#include <span>

#include "runner/lib/builtin_table.h"

std::span<const BuiltinRow> Builtins_DateRows();
