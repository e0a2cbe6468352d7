#version 330 core
// Biome 2's cave from the cell mask, lit by up to 8 lights: violet rock with orchid crystals.
#include "common/pixel.glsl"
const int BIOME = 2;
#include "world/biome_tiles.glsl"
