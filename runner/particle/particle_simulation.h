// Particle simulation: making particles (spawns at a point, emission over a
// region), the per-step ageing, motion and appearance of every emitter's
// particles, and the emitters' timers. All randomness comes from the
// runner's one generator, in a fixed order of draws, so a seeded game gets
// the same particles again. Main thread only.
#pragma once

#include <cstdint>

#include "runner/gfx/matrix.h"

struct ParticleSystem;
struct ParticleEmitter;

// Distributions of ranges and regions.
enum ParticleDistribution : int32_t {
    PARTICLE_DISTRIBUTION_LINEAR = 0,
    PARTICLE_DISTRIBUTION_GAUSSIAN = 1,
    PARTICLE_DISTRIBUTION_INVERSE_GAUSSIAN = 2,
};

// Shapes of emission regions.
enum ParticleRegionShape : int32_t {
    PARTICLE_REGION_RECTANGLE = 0,
    PARTICLE_REGION_ELLIPSE = 1,
    PARTICLE_REGION_DIAMOND = 2,
    PARTICLE_REGION_LINE = 3,
};

// A value in [min, max) by the distribution; min, with nothing drawn, when
// the range is not positive.
float Particles_RandomInRange(float min, float max, int32_t distribution);

// Steps every system whose automatic update is on, in the table's order;
// the update's particle phase, inside its profiler sample.
void ParticleSystem_UpdateAll();
// One step of a system: its matrix, then per enabled emitter that exists or
// drains: ageing with spawns, motion, appearance, timers. Nothing for an
// unknown id.
void ParticleSystem_Step(int32_t id);
// Takes the transform the rooms area built from the system's layer element
// as the system's matrix (the layer update's placement).
void ParticleSystem_Place(int32_t id, const Matrix4& transform);

// Emits over a region (x0, y0, width, height) of a shape and distribution:
// number per emission (per area for a relative emitter; a negative number
// -k is one particle with chance 1 in k), in system space or, for a
// global-space system, through the system's matrix.
void ParticleSystem_EmitInRegion(ParticleSystem& system, ParticleEmitter& emitter, float x0, float y0, float width,
                                 float height, int32_t shape, int32_t distribution, int32_t type, float number);
// Appends n particles of an existing type at one point (nothing for a type
// that does not exist); with colourGiven they keep that colour for life.
void ParticleSystem_SpawnParticles(ParticleSystem& system, ParticleEmitter& emitter, float x, float y,
                                   int32_t type, int32_t n, bool colourGiven, int32_t colour);
// part_particles_create and part_particles_create_colour: n particles at a
// point into the system's first enabled emitter (made when there is none);
// an unknown system or type is a console line and makes nothing.
void ParticleSystem_CreateParticles(int32_t systemId, float x, float y, int32_t type, int32_t n);
void ParticleSystem_CreateParticlesColour(int32_t systemId, float x, float y, int32_t type, int32_t colour,
                                          int32_t n);
