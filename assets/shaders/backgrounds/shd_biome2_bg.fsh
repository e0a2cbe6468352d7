#version 330 core
// Biome 2's backdrop over the view: three parallax layers of its
// textures in the violet of the biome.
#include "common/pixel.glsl"
const int BIOME = 2;
#include "backgrounds/biome_bg.glsl"
