#version 330 core
// Biome 1's backdrop over the view: three parallax layers of its
// textures in the teal of the biome.
#include "common/pixel.glsl"
const int BIOME = 1;
#include "backgrounds/biome_bg.glsl"
