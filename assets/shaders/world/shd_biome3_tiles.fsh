#version 330 core
// Biome 3's cave from the cell mask, lit by up to 8 lights: brown rock with gold.
#include "common/pixel.glsl"
const vec3 ROCK_DARK = PAL_BARK.rgb;
const vec3 ROCK_LIGHT = PAL_WOOD.rgb;
const vec3 ORE_GLOW = PAL_GOLD.rgb;
#include "world/biome_tiles.glsl"
