// The video_* built-ins, in the order the platform family registers them.
#pragma once

#include <span>

#include "runner/core/builtin_row.h"

std::span<const BuiltinRow> Builtins_VideoRows();
