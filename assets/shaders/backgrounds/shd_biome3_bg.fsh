#version 330 core
// Biome 3's backdrop over the view: three parallax layers of its
// textures in the amber of the biome.
#include "common/pixel.glsl"
const int BIOME = 3;
#include "backgrounds/biome_bg.glsl"
