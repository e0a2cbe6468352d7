// Particle drawing: one system's particles into the current render target
// (sprites, the game's own shape images, or the runner's shape textures
// written straight into the vertex batch), the 14 built-in shape images and
// their textures, the game's replacements for them, and the particle
// area's shutdown. Main thread only.
#pragma once

#include <cstdint>

// The built-in shapes: their number and the side of their square images.
constexpr int32_t kParticleShapeCount = 14;
constexpr int32_t kParticleShapeSize = 64;

// The name of a built-in shape ("pt_shape_pixel" ... "pt_shape_snow"), the
// text an embedded image's name must contain to replace it; null outside
// 0 .. 13.
const char* Particles_ShapeName(int32_t shape);
// Writes the alpha channel of a built-in shape's white 64 x 64 image in the
// program's embedded image table (row by row, 4096 bytes); false outside
// 0 .. 13 or while no table is set.
bool Particles_ShapeAlpha(int32_t shape, uint8_t* alpha);

// Draws a system's particles tinted by the colour (0xBBGGRR) and alpha,
// under the current world matrix (identity for a global-space system);
// nothing for an unknown id.
void ParticleSystem_Draw(int32_t id, uint32_t colour, float alpha);
// Makes the 14 runner's shape textures from the program's embedded image
// table (start-up, once the graphics device exists); a shape whose texture
// cannot be made draws nothing.
void Particles_CreateShapeTextures();
// The texture id of a runner's shape texture, -1 when none.
int32_t Particles_ShapeTexture(int32_t shape);
// Looks the game's shape images up among the embedded images (after the
// EMBI chunk is read); a shape without one keeps the runner's texture.
void Particles_FindShapeImages();
// Frees every system with its emitters and particles, every type, the
// runner's shape textures, and forgets the game's shape images (shutdown).
void Particles_Shutdown();
