#version 330 core
// Biome 3's cave from the cell mask, lit by up to 8 lights: amber rock with gold.
#include "common/pixel.glsl"
const int BIOME = 3;
#include "world/biome_tiles.glsl"
