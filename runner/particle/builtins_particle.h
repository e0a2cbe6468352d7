// Script built-ins of particle types, systems, particles, emitters,
// particle-system assets and the classic effects.
#pragma once

#include <span>

#include "runner/core/builtin_row.h"

// Every row of the family, in registration order (both spellings of the
// colour names).
std::span<const BuiltinRow> Builtins_ParticleRows();
// The asset rows (particle_*) and the classic effects' rows (effect_*),
// the family's last ones.
std::span<const BuiltinRow> Builtins_ParticleAssetEffectRows();
