// The operating-system rows of the platform family (os_get_language to
// Quova_IsKeypadOpen) and the read-only variables os_type, os_device,
// os_version, os_browser, browser_width and browser_height.
#pragma once

#include <span>

#include "runner/core/builtin_row.h"

// The rows in the family's order with their registered counts.
std::span<const BuiltinRow> Builtins_OsRows();
// Registers the six variables in their order, getters only; the os registrar
// of the built-in variable registry.
void Platform_RegisterVariables();
