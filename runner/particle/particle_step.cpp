// Stepping particle systems: the matrix, then per emitter the ageing pass
// with its spawns, motion, appearance and the delay and interval timers.
#include <cmath>

#include "runner/core/room.h"
#include "runner/debug/profiler.h"
#include "runner/lib/random.h"
#include "runner/object/object_services.h"
#include "runner/particle/particle_internal.h"
#include "runner/particle/particle_simulation.h"
#include "runner/particle/particle_system.h"
#include "runner/particle/particle_type.h"
#include "runner/sprite/skeleton_sprite.h"
#include "runner/room/layer.h"
#include "runner/room/room_elements.h"
#include "runner/sprite/sprite.h"
#include "runner/vm/runtime_variable_hooks.h"
#include "runner/vm/vm_error.h"

namespace {

constexpr float kDegToRad = 3.1415927f / 180.0f;

// The particles a spawn number makes: -k is one particle with chance 1 in k.
int32_t SpawnCount(int32_t number) {
    if (number >= 0) return number;
    return int64_t(Random_Real(1) * -double(number)) == 0 ? 1 : 0;
}

// Copies the live particles' contents down to the front, in order; the
// pointer array keeps its records for reuse.
void Pack(ParticleEmitter& emitter) {
    int32_t live = 0;
    for (int32_t i = 0; i < emitter.particleCount; ++i) {
        Particle& p = *emitter.particles[size_t(i)];
        if (!p.alive) continue;
        if (live != i) *emitter.particles[size_t(live)] = p;
        ++live;
    }
    emitter.particleCount = live;
}

// Packs the emitter when the ageing pass ends, also when a runtime error
// unwinds out of it, so no dead particle stays in the live range.
class PackOnExit {
public:
    explicit PackOnExit(ParticleEmitter& emitter) : emitter_(emitter) {}
    ~PackOnExit() { Pack(emitter_); }
    PackOnExit(const PackOnExit&) = delete;
    PackOnExit& operator=(const PackOnExit&) = delete;

private:
    ParticleEmitter& emitter_;
};

// Spawns of spawns made in one ageing pass are aged in it down to this
// depth; deeper ones wait for the next step. Types whose particles live one
// step and spawn each other on death would otherwise never end the pass.
constexpr int32_t kMaxSpawnDepth = 8;

// Spawns k particles of a type where p is; they carry p's depth plus one.
void SpawnFrom(ParticleSystem& system, ParticleEmitter& emitter, float x, float y, int32_t type, int32_t k,
               int32_t depth) {
    const int32_t first = emitter.particleCount;
    ParticleSystem_SpawnParticles(system, emitter, x, y, type, k, false, 0);
    for (int32_t j = first; j < emitter.particleCount; ++j) emitter.particles[size_t(j)]->spawnDepth = depth + 1;
}

void Age(ParticleSystem& system, ParticleEmitter& emitter) {
    PackOnExit pack(emitter);
    const int32_t older = emitter.particleCount;
    // Spawns land at the end of the live range and are aged in this pass.
    for (int32_t i = 0; i < emitter.particleCount; ++i) {
        Particle& p = *emitter.particles[size_t(i)];
        if (i < older) p.spawnDepth = 0;
        if (p.spawnDepth > kMaxSpawnDepth) continue;
        ++p.age;
        const ParticleType* t = ParticleType_Get(p.type);
        const float x = p.x, y = p.y;
        if (p.age >= p.life) {
            p.alive = false;
            if (t == nullptr) continue;
            const int32_t k = SpawnCount(t->deathNumber);
            if (k > 0) SpawnFrom(system, emitter, x, y, t->deathType, k, p.spawnDepth);
            continue;
        }
        if (t == nullptr) continue;
        const int32_t k = SpawnCount(t->stepNumber);
        if (k <= 0) continue;
        if (t->stepType == p.type) {
            VM_RaiseError("Error: a particle cannot spawn another of the same type");
            continue;
        }
        SpawnFrom(system, emitter, x, y, t->stepType, k, p.spawnDepth);
    }
}

void Move(ParticleEmitter& emitter) {
    for (int32_t i = 0; i < emitter.particleCount; ++i) {
        Particle& p = *emitter.particles[size_t(i)];
        const ParticleType* t = ParticleType_Get(p.type);
        if (t == nullptr) continue;
        p.speed += t->speedIncr;
        if (p.speed < 0) p.speed = 0;
        p.direction += t->dirIncr;
        p.angle += t->angIncr;
        if (t->gravAmount != 0) {
            const float d = p.direction * kDegToRad, g = t->gravDir * kDegToRad;
            const float vx = std::cos(d) * p.speed + std::cos(g) * t->gravAmount;
            const float vy = -std::sin(d) * p.speed - std::sin(g) * t->gravAmount;
            if (vx == 0) {
                // Straight up or down; with no velocity at all the direction stays.
                if (vy > 0) p.direction = 270;
                if (vy < 0) p.direction = 90;
            } else {
                const float a = std::atan2(vy, vx) * (180.0f / 3.1415927f);
                p.direction = a <= 0 ? -a : 360 - a;
            }
            p.direction -= std::floor(p.direction / 360) * 360;
            p.speed = std::sqrt(vx * vx + vy * vy);
        }
        // The wiggles change the path, not the stored speed and direction.
        const float dw = (p.direction + Particle_Wiggle(p.age, p.seed, 3, 24) * t->dirWiggle) * kDegToRad;
        const float sw = p.speed + Particle_Wiggle(p.age, p.seed, 4, 20) * t->speedWiggle;
        p.x += std::cos(dw) * sw;
        p.y -= std::sin(dw) * sw;
    }
}

void Appear(ParticleEmitter& emitter) {
    for (int32_t i = 0; i < emitter.particleCount; ++i) {
        Particle& p = *emitter.particles[size_t(i)];
        const ParticleType* t = ParticleType_Get(p.type);
        if (t == nullptr) continue;
        p.xsize += t->sizeXIncr;
        if (p.xsize < 0) p.xsize = 0;
        p.ysize += t->sizeYIncr;
        if (p.ysize < 0) p.ysize = 0;
        Particle_UpdateColour(p);
        const float a = p.life > 0 ? 2.0f * float(p.age) / float(p.life) : 1.0f;
        p.alpha = a < 1 ? t->alpha1 * (1 - a) + t->alpha2 * a : t->alpha2 * (2 - a) + t->alpha3 * (a - 1);

        const CSprite* sprite = Sprite_Get(t->sprite);
        if (sprite == nullptr || sprite->frameCount < 1) continue;
        const bool skeleton = sprite->type == SPRITE_TYPE_SKELETON;
        if (!t->animate) {
            p.subimage = float(p.startSubimage);
        } else if (t->stretch) {
            // A skeleton sprite stretches over its first animation's length.
            const float frames = skeleton ? Skeleton_FirstAnimationDuration(sprite) : float(sprite->frameCount);
            p.subimage = float(p.startSubimage) + float(p.age) * frames / float(p.life);
        } else {
            const RuntimeVariableHooks& hooks = RuntimeVariables_Hooks();
            const double s = !skeleton ? 1.0 : hooks.gameSpeed != nullptr ? hooks.gameSpeed() : 0.0;
            if (s > 0) p.subimage += float(1.0 / s);
        }
    }
}

// The time a timer of the unit advances by in one step: one step, or the
// frame's delta time in seconds.
double TimerStep(int32_t unit) {
    if (unit == PARTICLE_UNIT_STEPS) return 1.0;
    const ObjectServices& services = Object_Services();
    const int64_t micros = services.deltaTime != nullptr ? services.deltaTime() : 0;
    return double(float(double(micros) * 1e-6));
}

void RunTimers(ParticleSystem& system, int32_t slot) {
    ParticleEmitter& e = *system.emitters[size_t(slot)];
    if (e.delayLeft > 0) {
        e.delayLeft -= TimerStep(e.delayUnit);
        if (e.delayLeft <= 0) ParticleEmitter_Burst(system.id, slot, e.type, e.number);
        return;
    }
    if (e.mode != 1) {
        e.intervalLeft -= TimerStep(e.intervalUnit);
        if (e.intervalLeft <= 0) {
            ParticleEmitter_Burst(system.id, slot, e.type, e.number);
            ParticleEmitter_RollInterval(e);
        }
    }
    if (e.particleCount == 0) e.draining = false;
}

ParticleSystemInfo InfoOf(const ParticleSystem& s) {
    ParticleSystemInfo info;
    info.originX = s.xorigin;
    info.originY = s.yorigin;
    info.x = s.x;
    info.y = s.y;
    info.angle = s.angle;
    return info;
}

}  // namespace

void ParticleSystem_Step(int32_t id) {
    ParticleSystem* s = ParticleSystem_Find(id);
    if (s == nullptr) return;
    const LayerElement* found = Room_Current != nullptr && s->elementId != -1
                                    ? Room_Current->FindElementById(s->elementId)
                                    : nullptr;
    // Without an element the system is placed as by an element at the
    // origin with no scale or turn of its own.
    static const LayerParticleElement kNoElement;
    const LayerParticleElement& element = found != nullptr && found->Kind() == LAYER_ELEMENT_PARTICLE_SYSTEM
                                              ? *static_cast<const LayerParticleElement*>(found)
                                              : kNoElement;
    s->matrix = ParticleElement_Transform(element, InfoOf(*s));
    // The emitter count is read again after every slot.
    for (int32_t slot = 0; slot < int32_t(s->emitters.size()); ++slot) {
        ParticleEmitter& e = *s->emitters[size_t(slot)];
        if (!e.enabled || !(e.exists || e.draining)) continue;
        Age(*s, e);
        Move(e);
        Appear(e);
        RunTimers(*s, slot);
    }
}

void ParticleSystem_Place(int32_t id, const Matrix4& transform) {
    if (ParticleSystem* s = ParticleSystem_Find(id)) s->matrix = transform;
}

void ParticleSystem_UpdateAll() {
    ProfilerScope sample(PROFILE_CATEGORY_STAGE, PROFILE_STAGE_PARTICLE_SYSTEM_UPDATE_ALL);
    for (int32_t i = 0; i < ParticleSystem_CountSlots(); ++i) {
        const ParticleSystem* s = ParticleSystem_AtSlot(i);
        if (s != nullptr && s->automaticUpdate) ParticleSystem_Step(s->id);
    }
}
