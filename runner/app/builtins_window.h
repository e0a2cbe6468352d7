// The display and window rows of the graphics family (display size, rate,
// pacing and cursor; the window's state, geometry, cursor and mouse, and the
// mouse through the views) and the miscellaneous family's window rows
// (window handle and device, the clipboard).
#pragma once

#include <span>

#include "runner/vm/function_registry.h"

// display_get_width to window_views_mouse_set, in the family's order.
std::span<const BuiltinRow> Builtins_WindowRows();
// window_handle, window_device and the clipboard_* rows, whose places the
// miscellaneous family's name table fixes.
std::span<const BuiltinRow> Builtins_WindowMiscRows();
