// Script built-ins of particle types, systems and emitters.
#pragma once

#include <span>

#include "runner/core/builtin_row.h"

// The rows, in registration order (both spellings of the colour names).
std::span<const BuiltinRow> Builtins_ParticleRows();
