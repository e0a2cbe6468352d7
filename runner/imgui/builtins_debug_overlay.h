// The built-ins that open, close and tune the debug overlay
// (show_debug_overlay, is_debug_overlay_open, show_debug_log), as rows the
// miscellaneous family's table enters at their places.
#pragma once

#include <span>

#include "runner/core/builtin_row.h"

std::span<const BuiltinRow> Builtins_DebugOverlayRows();
