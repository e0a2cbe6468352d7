// The application-surface switches and the GUI-size built-ins of the
// platform family.
#pragma once

#include <span>

#include "runner/vm/function_registry.h"

// application_surface_enable, application_surface_is_enabled,
// application_surface_draw_enable, application_surface_is_draw_enabled,
// display_get_gui_width, display_get_gui_height, display_set_gui_size,
// display_set_gui_maximise and display_set_gui_maximize, in that order.
std::span<const BuiltinRow> Builtins_GuiRows();
