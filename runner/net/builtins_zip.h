// The zip built-ins' rows, entered by the file family.
#pragma once

#include <span>

#include "runner/core/builtin_row.h"

// zip_unzip, zip_unzip_async, zip_create, zip_add_file and zip_save, in the
// file family's order.
std::span<const BuiltinRow> Builtins_ZipRows();
