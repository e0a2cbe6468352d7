// Making particles: values drawn from ranges, spawning at a point in the
// fixed order of draws, emission over a region of an emitter, and the
// part_particles_create pair.
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "runner/core/value_convert.h"
#include "runner/gfx/colour.h"
#include "runner/lib/random.h"
#include "runner/particle/particle_internal.h"
#include "runner/particle/particle_simulation.h"
#include "runner/particle/particle_system.h"
#include "runner/particle/particle_type.h"
#include "runner/vm/console.h"

namespace {

// A drawn life as a whole number inside the type's range: the draw is made
// in single precision, which rounds lives near the int32 limits past them.
int32_t WholeLife(float drawn, int32_t a, int32_t b) {
    const auto lo = double(std::min(a, b)), hi = double(std::max(a, b));
    return int32_t(std::clamp(std::trunc(double(drawn)), lo, hi));
}

// The most live particles one emitter holds: a hundred times what a busy
// effect keeps alive, and a count a script or a data file can ask for
// without the array and its particles taking gigabytes. Particles asked for
// beyond it are not made.
constexpr int64_t kEmitterParticleLimit = 1000000;

// How many of n new particles the emitter has room for under the limit.
int64_t Room(const ParticleEmitter& emitter, int64_t n) {
    return std::clamp<int64_t>(kEmitterParticleLimit - emitter.particleCount, 0, n);
}

// Makes room for `needed` live particles: a full array grows to needed + 100
// slots, the new ones empty until first used.
void Reserve(ParticleEmitter& emitter, int64_t needed) {
    if (needed < emitter.particleCapacity) return;
    const auto slots = size_t(needed + 100);
    emitter.particles.resize(slots);
    emitter.particleCapacity = int32_t(slots);
}

// The gaussian draw shared by both bell-shaped distributions: g in [-3, 3),
// accepted with the weight of the bell curve.
float GaussianDraw() {
    for (;;) {
        const auto g = float((Random_Real(1) - 0.5) * 6.0);
        const float weight = std::exp(-0.5f * g * g);
        if (double(weight) > Random_Real(1)) return g;
    }
}

// A count's whole part, 0 for a count that is not positive or not a
// number, and never beyond what a particle array can index.
int64_t WholePart(float n) {
    constexpr auto kMost = float(std::numeric_limits<int32_t>::max() - 200);
    if (!(n > 0)) return 0;
    return int64_t(std::trunc(std::min(n, kMost)));
}

}  // namespace

float Particles_RandomInRange(float min, float max, int32_t distribution) {
    const float range = max - min;
    if (!(range > 0)) return min;
    if (distribution == PARTICLE_DISTRIBUTION_GAUSSIAN || distribution == PARTICLE_DISTRIBUTION_INVERSE_GAUSSIAN) {
        const float g = GaussianDraw();
        float t = g + 3.0f;
        if (distribution == PARTICLE_DISTRIBUTION_INVERSE_GAUSSIAN) t = g < 0 ? g + 6.0f : g;
        return min + t * 0.16666667f * range;
    }
    return float(double(min) + Random_Real(1) * double(range));
}

void Particle_UpdateColour(Particle& p) {
    const int32_t* c = p.colours;
    if (p.age <= 0 || p.life <= 0) {
        switch (p.colourMode) {
            case PARTICLE_COLOUR_RGB:
            case PARTICLE_COLOUR_HSV: {
                // Bounds near the int32 limits round past them as floats.
                const int32_t a = Real_ClampToInt32(Particles_RandomInRange(float(c[0]), float(c[1]), 0));
                const int32_t b = Real_ClampToInt32(Particles_RandomInRange(float(c[2]), float(c[3]), 0));
                const int32_t d = Real_ClampToInt32(Particles_RandomInRange(float(c[4]), float(c[5]), 0));
                p.colour = p.colourMode == PARTICLE_COLOUR_RGB
                               ? int32_t(Colour_FromChannelBytes(a, b, d))
                               : int32_t(Colour_FromHSV(HSVColour(float(a), float(b), float(d))));
                break;
            }
            case PARTICLE_COLOUR_MIX:
                p.colour = int32_t(Colour_Merge(uint32_t(c[0]), uint32_t(c[1]), float(Random_Real(1))));
                break;
            case PARTICLE_COLOUR_ONE:
            case PARTICLE_COLOUR_TWO:
            case PARTICLE_COLOUR_THREE: p.colour = c[0]; break;
            default: break;
        }
        return;
    }
    const float share = float(p.age) / float(p.life);
    switch (p.colourMode) {
        case PARTICLE_COLOUR_ONE: p.colour = c[0]; break;
        case PARTICLE_COLOUR_TWO:
            p.colour = int32_t(Colour_Merge(uint32_t(c[0]), uint32_t(c[1]), std::min(1.0f, share)));
            break;
        case PARTICLE_COLOUR_THREE: {
            const float t = std::min(2.0f, 2.0f * share);
            p.colour = t < 1 ? int32_t(Colour_Merge(uint32_t(c[0]), uint32_t(c[1]), t))
                             : int32_t(Colour_Merge(uint32_t(c[1]), uint32_t(c[2]), t - 1));
            break;
        }
        default: break;
    }
}

void ParticleSystem_SpawnParticles(ParticleSystem& system, ParticleEmitter& emitter, float x, float y,
                                   int32_t type, int32_t n, bool colourGiven, int32_t colour) {
    // A type that does not exist makes no particle: counting its slot would
    // leave a stale record (an earlier particle repeated) in the live range.
    const ParticleType* t = ParticleType_Get(type);
    if (t == nullptr || n <= 0) return;
    n = int32_t(Room(emitter, n));
    if (n == 0) return;
    Reserve(emitter, int64_t(emitter.particleCount) + n);
    for (int32_t i = 0; i < n; ++i) {
        std::unique_ptr<Particle>& slot = emitter.particles[size_t(emitter.particleCount)];
        if (slot == nullptr) slot = std::make_unique<Particle>();
        Particle& p = *slot;
        p.x = x;
        p.y = y;
        p.alive = true;
        p.type = type;
        p.speed = Particles_RandomInRange(t->speedMin, t->speedMax, 0);
        p.direction = Particles_RandomInRange(t->dirMin, t->dirMax, 0);
        p.angle = Particles_RandomInRange(t->angMin, t->angMax, 0);
        p.life = WholeLife(Particles_RandomInRange(float(t->lifeMin), float(t->lifeMax), 0), t->lifeMin, t->lifeMax);
        p.age = 0;
        p.colourMode = t->colourMode;
        std::copy(std::begin(t->colour), std::end(t->colour), p.colours);
        Particle_UpdateColour(p);
        p.alpha = t->alpha1;
        const auto r = float(Random_Real(1));
        p.xsize = t->sizeXMin + (t->sizeXMax - t->sizeXMin) * r;
        p.ysize = t->sizeYMin + (t->sizeYMax - t->sizeYMin) * r;
        p.startSubimage = t->randomSubimage ? int32_t(Random_Int(10000)) : t->subimage;
        p.subimage = float(p.startSubimage);
        if (system.globalSpace) {
            p.direction += float(std::atan2(system.matrix.m[1][0], system.matrix.m[0][0]) * 57.295776f);
        }
        p.seed = int32_t(Random_Int(100000));
        if (colourGiven) {
            p.colourMode = PARTICLE_COLOUR_ONE;
            p.colours[0] = colour;
            p.colour = colour;
        }
        ++emitter.particleCount;
    }
}

void ParticleSystem_EmitInRegion(ParticleSystem& system, ParticleEmitter& emitter, float x0, float y0, float width,
                                 float height, int32_t shape, int32_t distribution, int32_t type, float number) {
    float n = number;
    if (emitter.relative) n = width * height * number * 0.00003f;
    if (n < 0) {
        // -k emits one particle with chance 1 in k; above -1 there is no
        // whole chance to draw, so nothing is emitted.
        const int64_t k = WholePart(-n);
        if (k == 0 || Random_Int(int32_t(k)) != 0) return;
        n = 1;
    }
    int64_t whole = WholePart(n);
    const float frac = n - float(whole);
    if (frac > 0 && Random_Real(1) <= double(frac)) ++whole;
    whole = Room(emitter, whole);
    if (whole == 0) return;
    Reserve(emitter, int64_t(emitter.particleCount) + whole);

    float ox = x0, oy = y0, ux = width, uy = 0, vx = 0, vy = height;
    if (system.globalSpace) {
        const Matrix4& m = system.matrix;
        const float px = x0 + system.x, py = y0 + system.y;
        ox = px * m.m[0][0] + py * m.m[1][0] + m.m[3][0];
        oy = px * m.m[0][1] + py * m.m[1][1] + m.m[3][1];
        ux = width * m.m[0][0];
        uy = width * m.m[0][1];
        vx = height * m.m[1][0];
        vy = height * m.m[1][1];
    }
    for (int64_t i = 0; i < whole; ++i) {
        float u = 0, v = 0;
        for (;;) {
            u = Particles_RandomInRange(0, 1, distribution);
            v = Particles_RandomInRange(0, 1, distribution);
            // One uniform axis spreads the inverse gaussian's bunching along
            // the edges, not only into the corners.
            if (distribution == PARTICLE_DISTRIBUTION_INVERSE_GAUSSIAN && shape != PARTICLE_REGION_LINE) {
                if (Random_Real(1) < 0.5) {
                    u = float(Random_Real(1));
                } else {
                    v = float(Random_Real(1));
                }
            }
            const float du = u - 0.5f, dv = v - 0.5f;
            if (shape == PARTICLE_REGION_ELLIPSE && du * du + dv * dv > 0.25f) continue;
            if (shape == PARTICLE_REGION_DIAMOND && std::fabs(du) + std::fabs(dv) > 0.5f) continue;
            break;
        }
        if (shape == PARTICLE_REGION_LINE) v = u;
        ParticleSystem_SpawnParticles(system, emitter, ox + u * ux + v * vx, oy + u * uy + v * vy, type, 1, false, 0);
    }
}

namespace {

void CreateParticles(int32_t systemId, float x, float y, int32_t type, int32_t n, bool colourGiven,
                     int32_t colour) {
    ParticleSystem* s = ParticleSystem_Find(systemId);
    if (s == nullptr) {
        g_pOutputConsole->Output("part_particles_create :: particle system does not exist!\n");
        return;
    }
    if (!ParticleType_Exists(type)) {
        g_pOutputConsole->Output("part_particles_create :: particle type does not exist!\n");
        return;
    }
    ParticleEmitter* target = nullptr;
    for (const auto& e : s->emitters) {
        if (e->enabled && e->exists) {
            target = e.get();
            break;
        }
    }
    if (target == nullptr) target = ParticleEmitter_Get(systemId, ParticleEmitter_Create(systemId));
    if (target != nullptr) ParticleSystem_SpawnParticles(*s, *target, x, y, type, n, colourGiven, colour);
}

}  // namespace

void ParticleSystem_CreateParticles(int32_t systemId, float x, float y, int32_t type, int32_t n) {
    CreateParticles(systemId, x, y, type, n, false, 0);
}

void ParticleSystem_CreateParticlesColour(int32_t systemId, float x, float y, int32_t type, int32_t colour,
                                          int32_t n) {
    CreateParticles(systemId, x, y, type, n, true, colour);
}
