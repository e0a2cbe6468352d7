// What the asset readers (the chunks and particle_add) use of the asset
// tables inside the particle area.
#pragma once

#include <cstdint>
#include <memory>

#include "runner/particle/particle_asset.h"

// Appends an entry to the asset table (null: an empty entry); the record's
// index becomes its position, which is answered.
int32_t ParticleAssets_Append(std::unique_ptr<ParticleSystemAsset> asset);
// Appends an entry to the emitter-asset table (null: an empty entry).
int32_t ParticleAssets_AppendEmitter(std::unique_ptr<ParticleEmitterAsset> emitter);
// Stores an emitter asset in the first empty entry, or appends it.
int32_t ParticleAssets_StoreEmitter(std::unique_ptr<ParticleEmitterAsset> emitter);
// Gives an emitter asset the defaults of a new emitter: enabled, mode -1,
// both units in steps, everything else 0, type 0.
void ParticleEmitterAsset_Reset(ParticleEmitterAsset& emitter);
