// The display and window rows of the graphics family that stand on the
// window and the graphics layer: display size, the desktop cursor, the
// window's cursor kind, centring and client size.
#pragma once

#include <span>

#include "runner/vm/function_registry.h"

// display_get_width, display_get_height, display_mouse_get_x,
// display_mouse_get_y, window_set_cursor, window_get_cursor, window_center,
// window_get_width, window_get_height, in the family's order.
std::span<const BuiltinRow> Builtins_WindowRows();
