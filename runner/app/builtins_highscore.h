// The high-score built-ins of the interaction family: highscore_clear,
// highscore_add, highscore_value, highscore_name and draw_highscore.
#pragma once

#include <span>

#include "runner/core/builtin_row.h"

// The five rows in their registration order with their counts.
std::span<const BuiltinRow> Builtins_HighScoreRows();
