// The extension_* built-ins: whether a package exists, its version and its
// options. Registered by the misc family (runner/app/builtin_families.cpp).
#pragma once

#include <span>

#include "runner/core/builtin_row.h"

// extension_exists, extension_get_version, extension_get_options,
// extension_get_option_count, extension_get_option_names (one argument) and
// extension_get_option_value (two).
std::span<const BuiltinRow> Builtins_ExtensionRows();
// external_define, external_call (any count) and external_free (one
// argument), each refused in live-wallpaper mode.
std::span<const BuiltinRow> Builtins_ExternalRows();
