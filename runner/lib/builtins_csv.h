// load_csv: a comma-separated text file read into a new ds_grid of strings.
#pragma once

#include <span>

#include "runner/core/builtin_row.h"

// The row of load_csv, last in the file family.
std::span<const BuiltinRow> Builtins_CsvRows();
