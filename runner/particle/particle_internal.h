// What the simulation and the drawing of particles share inside the
// particle area.
#pragma once

#include <cstdint>

struct Particle;

// The colour of a particle from its own colour parameters: drawn at birth
// (age or life not positive), followed along its life afterwards.
void Particle_UpdateColour(Particle& p);

// Forgets the game's shape images (a new game-data pass finds them again).
void Particles_ForgetShapeImages();

// A triangle wave in [-1, 1] of the given period in steps, at phase
// (age + k x seed): the wiggle of speed, direction, angle and size.
inline float Particle_Wiggle(int32_t age, int32_t seed, int32_t k, int32_t period) {
    const int64_t phase = (int64_t(age) + int64_t(k) * seed) % period;
    float t = float(phase < 0 ? phase + period : phase) / float(period / 4);
    if (t > 2) t = 4 - t;
    return t - 1;
}
