#version 330 core
// Biome 2's cave from the cell mask, lit by up to 8 lights: violet rock with orchid crystals.
#include "common/pixel.glsl"
const vec3 ROCK_DARK = PAL_PLUM.rgb;
const vec3 ROCK_LIGHT = PAL_VIOLET.rgb;
const vec3 ORE_GLOW = PAL_ORCHID.rgb;
#include "world/biome_tiles.glsl"
