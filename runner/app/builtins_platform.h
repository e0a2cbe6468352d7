// The platform family's rows beside the operating-system and GUI rows:
// application_get_position, code_is_compiled and vnl_release_mode, and the
// cloud built-ins cloud_file_save, cloud_string_save and cloud_synchronise.
#pragma once

#include <span>

#include "runner/core/builtin_row.h"

// application_get_position, code_is_compiled and vnl_release_mode, in that
// order with their registered counts.
std::span<const BuiltinRow> Builtins_ApplicationRows();
// cloud_file_save, cloud_string_save and cloud_synchronise, in that order.
std::span<const BuiltinRow> Builtins_CloudRows();
