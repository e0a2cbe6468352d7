// Particle types: the recipe of a particle (look, life, motion, spawns),
// kept in one process-wide table indexed by the type id. Main thread only.
#pragma once

#include <cstdint>

// One particle type. A new record starts zero-filled and is then reset, so
// the last three colour parameters and the additive flag start at 0 / false
// and survive every later reset.
struct ParticleType {
    int32_t sprite = 0;  // -1: the built-in shape
    int32_t subimage = 0;
    bool animate = false;
    bool stretch = false;
    bool randomSubimage = false;
    int32_t shape = 0;  // 0..13, used while sprite is -1
    float sizeXMin = 0, sizeXMax = 0, sizeYMin = 0, sizeYMax = 0;
    float sizeXIncr = 0, sizeYIncr = 0, sizeXWiggle = 0, sizeYWiggle = 0;
    float xscale = 0, yscale = 0;
    int32_t lifeMin = 0, lifeMax = 0;
    int32_t deathType = 0, deathNumber = 0;
    int32_t stepType = 0, stepNumber = 0;
    float speedMin = 0, speedMax = 0, speedIncr = 0, speedWiggle = 0;
    float dirMin = 0, dirMax = 0, dirIncr = 0, dirWiggle = 0;
    float gravAmount = 0, gravDir = 0;
    float angMin = 0, angMax = 0, angIncr = 0, angWiggle = 0;
    bool angRelative = false;
    int32_t colourMode = 0;  // 0 one, 1 two, 2 three colours, 3 RGB, 4 HSV, 5 mix
    int32_t colour[6] = {};  // 0xBBGGRR, or channel ranges for modes 3 and 4
    float alpha1 = 0, alpha2 = 0, alpha3 = 0;
    bool additive = false;
};

// Colour modes of a type.
enum ParticleColourMode : int32_t {
    PARTICLE_COLOUR_ONE = 0,
    PARTICLE_COLOUR_TWO = 1,
    PARTICLE_COLOUR_THREE = 2,
    PARTICLE_COLOUR_RGB = 3,
    PARTICLE_COLOUR_HSV = 4,
    PARTICLE_COLOUR_MIX = 5,
};

// Makes a type in the lowest free id (the table grows by one slot when none
// is free), reset; answers its id.
int32_t ParticleType_Create();
// Gives every field its reset value, keeping colour[3..5] and additive.
void ParticleType_Reset(int32_t id);
// Frees the type; its id becomes free for the next creation.
void ParticleType_Destroy(int32_t id);
// True for an id of the table whose type exists.
bool ParticleType_Exists(int32_t id);
// The table's length: the exclusive upper bound of type ids, and the range
// a particle_type reference index must lie in.
int32_t ParticleType_Count();
// Frees every type and the table (length 0); start-up and shutdown.
void ParticleType_DestroyAll();
// The number of existing types, the highest existing id (-1 when none) and
// the table's length.
int32_t ParticleType_ResourceCounts(int32_t* lastId, int32_t* length);
// The table's slots (null where no type exists), ParticleType_Count() of
// them, for the reference check of type arguments; valid until the next
// creation.
const void* const* ParticleType_Slots();
// The record of an existing type, null otherwise (valid until the type is
// destroyed).
ParticleType* ParticleType_Get(int32_t id);

// Setters; each ignores an id that names no type.
void ParticleType_SetShape(int32_t id, int32_t shape);  // also sprite = -1
void ParticleType_SetSprite(int32_t id, int32_t sprite, bool animate, bool stretch, bool random);
void ParticleType_SetSubimage(int32_t id, int32_t subimage);
void ParticleType_SetSize(int32_t id, float min, float max, float incr, float wiggle);  // both axes
void ParticleType_SetSizeX(int32_t id, float min, float max, float incr, float wiggle);
void ParticleType_SetSizeY(int32_t id, float min, float max, float incr, float wiggle);
void ParticleType_SetScale(int32_t id, float xscale, float yscale);
void ParticleType_SetLife(int32_t id, int32_t min, int32_t max);
void ParticleType_SetStep(int32_t id, int32_t number, int32_t type);
void ParticleType_SetDeath(int32_t id, int32_t number, int32_t type);
void ParticleType_SetSpeed(int32_t id, float min, float max, float incr, float wiggle);
void ParticleType_SetDirection(int32_t id, float min, float max, float incr, float wiggle);
void ParticleType_SetOrientation(int32_t id, float min, float max, float incr, float wiggle, bool relative);
void ParticleType_SetGravity(int32_t id, float amount, float direction);
// The colour setters switch the mode and leave the parameters it does not use.
void ParticleType_SetColour1(int32_t id, int32_t colour);
void ParticleType_SetColour2(int32_t id, int32_t colour1, int32_t colour2);
void ParticleType_SetColour3(int32_t id, int32_t colour1, int32_t colour2, int32_t colour3);
void ParticleType_SetColourMix(int32_t id, int32_t colour1, int32_t colour2);
void ParticleType_SetColourRGB(int32_t id, int32_t rmin, int32_t rmax, int32_t gmin, int32_t gmax, int32_t bmin,
                               int32_t bmax);
void ParticleType_SetColourHSV(int32_t id, int32_t hmin, int32_t hmax, int32_t smin, int32_t smax, int32_t vmin,
                               int32_t vmax);
void ParticleType_SetAlpha1(int32_t id, float alpha);
// alpha2 becomes the mean of the two; alpha3 the second.
void ParticleType_SetAlpha2(int32_t id, float alpha1, float alpha2);
void ParticleType_SetAlpha3(int32_t id, float alpha1, float alpha2, float alpha3);
void ParticleType_SetBlend(int32_t id, bool additive);
