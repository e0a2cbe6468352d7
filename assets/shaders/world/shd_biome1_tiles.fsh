#version 330 core
// Biome 1's cave from the cell mask, lit by up to 8 lights: teal rock with silver.
#include "common/pixel.glsl"
const vec3 ROCK_DARK = PAL_ABYSS.rgb;
const vec3 ROCK_LIGHT = PAL_TEAL.rgb;
const vec3 ORE_GLOW = PAL_SILVER.rgb;
#include "world/biome_tiles.glsl"
