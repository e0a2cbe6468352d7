#version 330 core
// Biome 1's cave from the cell mask, lit by up to 8 lights: teal rock with silver.
#include "common/pixel.glsl"
const int BIOME = 1;
#include "world/biome_tiles.glsl"
