// ref_create and the dbg_* built-ins: debug references, script-made views,
// sections and controls, their deletion and lookup, added font glyphs and
// the overlay's gamepad setting.
#pragma once

#include <span>

#include "runner/core/builtin_row.h"

// The rows in the graphics family's debug-overlay order, with their counts.
std::span<const BuiltinRow> Builtins_DebugViewRows();
// The hidden globals of the button functions are counted from 0 again
// (a new run).
void Builtins_DebugViews_Reset();
