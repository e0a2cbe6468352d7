// What the player's units share: short forms of the asset references they
// write, and the light colour every light source of the player starts with.
#pragma once

#include <cstdint>

#include "game/game_code.h"

namespace game {

// A 64-bit integer script value (light colours, posture states).
inline vnl::Value Int64Value(int64_t number) { return vnl::Value::Adopt(RValue_MakeInt64(number)); }

// White as the light sources hold it: 0xFFFFFFFF as a 64-bit integer.
inline vnl::Value WhiteLight() { return Int64Value(4294967295LL); }

inline vnl::Value ShaderRef(int32_t index) { return AssetRef(AssetType::Shader, index); }
inline vnl::Value ParticleSystemRef(int32_t index) { return AssetRef(AssetType::ParticleSystem, index); }
inline vnl::Value ObjectRef(int32_t index) { return AssetRef(AssetType::Object, index); }
inline vnl::Value SpriteRef(int32_t index) { return AssetRef(AssetType::Sprite, index); }
inline vnl::Value SoundRef(int32_t index) { return AssetRef(AssetType::Sound, index); }

}  // namespace game
