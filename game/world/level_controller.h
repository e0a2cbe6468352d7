// What the level controller's units share: the self-names of the controller's
// four methods (anonymous functions of its create event) and the biome entry
// lookup the blocks use too.
#pragma once

#include "game/game_code.h"

namespace game {

inline constexpr const char* kGetBlockFromPoolName = "vnl_Script_anon@26@vnl_Object_obj_biom_control_Create_0";
inline constexpr const char* kInitPoolBlockName = "vnl_Script_anon@38@vnl_Object_obj_biom_control_Create_0";
inline constexpr const char* kDestroyTileName = "vnl_Script_anon@52@vnl_Object_obj_biom_control_Create_0";
inline constexpr const char* kSpawnParticleName = "vnl_Script_anon@69@vnl_Object_obj_biom_control_Create_0";

// The entry of biomes under the key, or the entry "biome_1" when the key
// names none.
vnl::Value BiomeEntry(vnl::Frame& f, const vnl::Value& biomeId);

}  // namespace game
