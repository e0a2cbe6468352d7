// The classic effects: their shared systems and types, the speed factor and
// the set-up and particles of each of the twelve kinds.
#include "runner/particle/particle_effects.h"

#include <climits>
#include <cmath>

#include "runner/core/room.h"
#include "runner/lib/random.h"
#include "runner/particle/particle_simulation.h"
#include "runner/particle/particle_system.h"
#include "runner/particle/particle_type.h"
#include "runner/room/layer.h"
#include "runner/vm/runtime_variable_hooks.h"

namespace {

struct EffectState {
    int32_t below = -1;
    int32_t above = -1;
    bool typesMade = false;
    int32_t types[kEffectTypeCount] = {};
};
EffectState g;

// Built-in shapes the effects use.
constexpr int32_t kShapeLine = 3, kShapeStar = 4, kShapeRing = 6, kShapeFlare = 8, kShapeSpark = 9,
                  kShapeExplosion = 10, kShapeSnow = 13;

// The nearest whole number, ties to even, held to the int32 range (a
// huge room at a high game speed asks for more).
int32_t RoundEven(float value) {
    const float r = std::nearbyint(value);
    if (!(r > -2147483648.0f)) return INT32_MIN;
    if (r >= 2147483648.0f) return INT32_MAX;
    return int32_t(r);
}

// One system made with its depth, when the id names none.
void MakeShared(int32_t& id, float depth) {
    if (ParticleSystem_Exists(id)) return;
    id = ParticleSystem_CreateOnLayer(-1, true, -1);
    ParticleSystem_SetDepth(id, depth);
}

// The type of a kind and size: kind 0 has a main and a centre type per
// size, kinds 1 to 9 one per size, rain and snow one each.
int32_t TypeOf(int32_t kind, int32_t size, bool centre = false) {
    if (kind == EFFECT_EXPLOSION) return g.types[size * 2 + (centre ? 1 : 0)];
    if (kind == EFFECT_RAIN) return g.types[33];
    if (kind == EFFECT_SNOW) return g.types[34];
    // The firework uses the middle one of its three for every size.
    if (kind == EFFECT_FIREWORK) size = EFFECT_SIZE_MEDIUM;
    return g.types[6 + (kind - 1) * 3 + size];
}

// Setters named after the effect table's wording.
void Life(int32_t t, float min, float max, float f) { ParticleType_SetLife(t, RoundEven(min / f), RoundEven(max / f)); }
void FullTurn(int32_t t) { ParticleType_SetOrientation(t, 0, 360, 0, 0, false); }
void Create(int32_t system, float x, float y, int32_t type, int32_t colour, int32_t n) {
    ParticleSystem_CreateParticlesColour(system, x, y, type, colour, n);
}

void Explosion(int32_t system, float x, float y, int32_t s, int32_t colour, float f) {
    static constexpr float kSize[] = {0.1f, 0.3f, 0.4f}, kIncr[] = {0.05f, 0.1f, 0.2f},
                           kSpeed[] = {2, 4, 7}, kSlow[] = {-0.1f, -0.18f, -0.2f},
                           kLifeMin[] = {10, 12, 15}, kLifeMax[] = {15, 17, 20},
                           kCentreIncr[] = {0.1f, 0.2f, 0.4f}, kCentreLife[] = {15, 17, 20};
    const int32_t main = TypeOf(EFFECT_EXPLOSION, s), centre = TypeOf(EFFECT_EXPLOSION, s, true);
    ParticleType_SetShape(main, kShapeExplosion);
    ParticleType_SetSize(main, kSize[s], kSize[s], kIncr[s] * f, 0);
    FullTurn(main);
    ParticleType_SetDirection(main, 0, 360, 0, 0);
    ParticleType_SetSpeed(main, kSpeed[s] * f, kSpeed[s] * f, kSlow[s] * f, 0);
    ParticleType_SetAlpha2(main, 0.6f, 0);
    Life(main, kLifeMin[s], kLifeMax[s], f);
    ParticleType_SetShape(centre, kShapeExplosion);
    ParticleType_SetSize(centre, kSize[s], kSize[s], kCentreIncr[s] * f, 0);
    FullTurn(centre);
    ParticleType_SetAlpha2(centre, 0.8f, 0);
    Life(centre, kCentreLife[s], kCentreLife[s], f);
    Create(system, x, y, main, colour, 20);
    Create(system, x, y, centre, 0, 1);
}

// The ring and the ellipse: one growing, fading ring.
void Ring(int32_t system, float x, float y, int32_t kind, int32_t s, int32_t colour, float f) {
    static constexpr float kRingIncr[] = {0.15f, 0.25f, 0.4f}, kEllipseIncr[] = {0.2f, 0.35f, 0.6f},
                           kLifeMin[] = {10, 13, 18}, kLifeMax[] = {12, 15, 20};
    const int32_t t = TypeOf(kind, s);
    ParticleType_SetShape(t, kShapeRing);
    ParticleType_SetAlpha2(t, 1, 0);
    ParticleType_SetSize(t, 0, 0, (kind == EFFECT_RING ? kRingIncr[s] : kEllipseIncr[s]) * f, 0);
    if (kind == EFFECT_ELLIPSE) ParticleType_SetScale(t, 1, 0.5f);
    Life(t, kLifeMin[s], kLifeMax[s], f);
    Create(system, x, y, t, colour, 1);
}

void Firework(int32_t system, float x, float y, int32_t s, int32_t colour, float f) {
    static constexpr float kSpeedMax[] = {3, 6, 8}, kLifeMin[] = {15, 20, 30}, kLifeMax[] = {25, 30, 40},
                           kGravity[] = {0.1f, 0.15f, 0.17f};
    static constexpr int32_t kCount[] = {75, 150, 250};
    const int32_t t = TypeOf(EFFECT_FIREWORK, s);
    ParticleType_SetShape(t, kShapeFlare);
    ParticleType_SetSize(t, 0.1f, 0.2f, 0, 0);
    ParticleType_SetSpeed(t, 0.5f * f, kSpeedMax[s] * f, 0, 0);
    ParticleType_SetDirection(t, 0, 360, 0, 0);
    ParticleType_SetAlpha2(t, 1, 0.4f);
    Life(t, kLifeMin[s], kLifeMax[s], f);
    ParticleType_SetGravity(t, kGravity[s] * f, 270);
    Create(system, x, y, t, colour, kCount[s]);
}

// Smoke, still or rising: a few puffs spread over a square around (x, y).
void Smoke(int32_t system, float x, float y, int32_t kind, int32_t s, int32_t colour, float f) {
    static constexpr float kSizeMin[] = {0.2f, 0.4f, 0.4f}, kSizeMax[] = {0.4f, 0.7f, 1},
                           kLife[] = {25, 30, 50}, kRiseMin[] = {3, 5, 6}, kRiseMax[] = {4, 6, 7};
    static constexpr int32_t kCount[] = {6, 11, 16}, kHalf[] = {5, 15, 30};
    const int32_t t = TypeOf(kind, s);
    ParticleType_SetShape(t, kShapeExplosion);
    ParticleType_SetSize(t, kSizeMin[s], kSizeMax[s], -0.01f * f, 0);
    ParticleType_SetAlpha2(t, 0.4f, 0);
    Life(t, kLife[s], kLife[s], f);
    if (kind == EFFECT_SMOKE_UP) {
        ParticleType_SetSpeed(t, kRiseMin[s] * f, kRiseMax[s] * f, 0, 0);
        ParticleType_SetDirection(t, 90, 90, 0, 0);
    }
    const int32_t h = kHalf[s];
    for (int32_t i = 0; i < kCount[s]; ++i) {
        const auto dy = float(Random_Int(2 * h));
        const auto dx = float(Random_Int(2 * h));
        Create(system, x - float(h) + dx, y - float(h) + dy, t, colour, 1);
    }
}

// Star, spark and flare: one shrinking, turned shape.
void Twinkle(int32_t system, float x, float y, int32_t kind, int32_t s, int32_t colour, float f) {
    // The small star runs from 0.4 down to 0.3 in its range, as the
    // effect has always had it.
    static constexpr float kStarMin[] = {0.4f, 0.75f, 1.2f}, kStarMax[] = {0.3f, 0.75f, 1.2f},
                           kIncr[] = {-0.02f, -0.03f, -0.04f}, kLife[] = {20, 25, 30};
    const int32_t t = TypeOf(kind, s);
    ParticleType_SetShape(t, kind == EFFECT_STAR ? kShapeStar : kind == EFFECT_SPARK ? kShapeSpark : kShapeFlare);
    ParticleType_SetSize(t, kStarMin[s], kind == EFFECT_STAR ? kStarMax[s] : kStarMin[s], kIncr[s] * f, 0);
    FullTurn(t);
    Life(t, kLife[s], kLife[s], f);
    Create(system, x, y, t, colour, 1);
}

void Cloud(int32_t system, float x, float y, int32_t s, int32_t colour, float f) {
    static constexpr float kSize[] = {2, 4, 8};
    const int32_t t = TypeOf(EFFECT_CLOUD, s);
    ParticleType_SetShape(t, kShapeExplosion);
    ParticleType_SetSize(t, kSize[s], kSize[s], 0, 0);
    ParticleType_SetScale(t, 1, 0.5f);
    ParticleType_SetAlpha3(t, 0, 0.3f, 0);
    Life(t, 100, 100, f);
    Create(system, x, y, t, colour, 1);
}

// Rain and snow fall over the whole current room from just above it.
void Weather(int32_t system, int32_t kind, int32_t s, int32_t colour, float f) {
    const CRoom* room = Room_Current;
    if (room == nullptr) return;
    const auto width = float(room->width), height = float(room->height);
    const int32_t t = TypeOf(kind, s);
    if (kind == EFFECT_RAIN) {
        static constexpr int32_t kCount[] = {2, 5, 9};
        ParticleType_SetShape(t, kShapeLine);
        ParticleType_SetSize(t, 0.2f, 0.3f, 0, 0);
        ParticleType_SetOrientation(t, 0, 0, 0, 0, true);
        ParticleType_SetSpeed(t, 7 * f, 7 * f, 0, 0);
        ParticleType_SetDirection(t, 260, 260, 0, 0);
        ParticleType_SetAlpha1(t, 0.4f);
        const int32_t life = RoundEven(height * 0.2f / f);
        ParticleType_SetLife(t, life, life);
        for (int32_t i = 0; i < kCount[s]; ++i) {
            const auto px = float(double(width) * Random_Real(1) * 1.2);
            const auto py = float(Random_Real(20) - 30);
            Create(system, px, py, t, colour, 1);
        }
        return;
    }
    static constexpr int32_t kCount[] = {1, 3, 7};
    ParticleType_SetShape(t, kShapeSnow);
    ParticleType_SetSize(t, 0.1f, 0.25f, 0, 0);
    ParticleType_SetAlpha1(t, 0.6f);
    FullTurn(t);
    ParticleType_SetSpeed(t, 2.5f * f, 3 * f, 0, 0);
    ParticleType_SetDirection(t, 240, 300, 0, 20);
    const int32_t life = RoundEven(height * 0.5f / f);
    ParticleType_SetLife(t, life, life);
    for (int32_t i = 0; i < kCount[s]; ++i) {
        const auto px = float(double(width) * Random_Real(1) * 1.2 - 60);
        const auto py = float(Random_Real(20) - 30);
        Create(system, px, py, t, colour, 1);
    }
}

}  // namespace

void Effects_Init() {
    MakeShared(g.below, kEffectsBelowDepth);
    MakeShared(g.above, kEffectsAboveDepth);
    if (g.typesMade) return;
    for (int32_t& type : g.types) type = ParticleType_Create();
    g.typesMade = true;
}

float Effects_SpeedFactor() {
    const RuntimeVariableHooks& hooks = RuntimeVariables_Hooks();
    const double speed = hooks.gameSpeed != nullptr ? hooks.gameSpeed() : 0;
    const double counted = hooks.fps != nullptr ? hooks.fps() : 0;
    // Truncated toward zero; speeds past the int32 range do not occur (the
    // frame timer holds them to a million).
    const auto s = float(int32_t(std::trunc(speed)));
    const auto p = float(counted);
    if (s <= 30 || p <= 30) return 1;
    return s / p < 1.2f ? 30 / s : 30 / p;
}

void Effect_Create(int32_t systemId, int32_t kind, float x, float y, int32_t size, int32_t colour) {
    Effects_Init();
    if (kind < EFFECT_EXPLOSION || kind > EFFECT_SNOW) return;
    const int32_t s = size == EFFECT_SIZE_SMALL ? EFFECT_SIZE_SMALL
                      : size == EFFECT_SIZE_LARGE ? EFFECT_SIZE_LARGE
                                                  : EFFECT_SIZE_MEDIUM;
    const float f = Effects_SpeedFactor();
    switch (kind) {
        case EFFECT_EXPLOSION: Explosion(systemId, x, y, s, colour, f); break;
        case EFFECT_RING:
        case EFFECT_ELLIPSE: Ring(systemId, x, y, kind, s, colour, f); break;
        case EFFECT_FIREWORK: Firework(systemId, x, y, s, colour, f); break;
        case EFFECT_SMOKE:
        case EFFECT_SMOKE_UP: Smoke(systemId, x, y, kind, s, colour, f); break;
        case EFFECT_STAR:
        case EFFECT_SPARK:
        case EFFECT_FLARE: Twinkle(systemId, x, y, kind, s, colour, f); break;
        case EFFECT_CLOUD: Cloud(systemId, x, y, s, colour, f); break;
        default: Weather(systemId, kind, s, colour, f); break;
    }
}

void Effects_Clear() {
    ParticleSystem_ClearParticles(g.below);
    ParticleSystem_ClearParticles(g.above);
}

int32_t Effects_BelowSystem() { return g.below; }
int32_t Effects_AboveSystem() { return g.above; }
int32_t Effects_Type(int32_t n) { return g.typesMade && n >= 0 && n < kEffectTypeCount ? g.types[n] : -1; }

int32_t Effects_LayerSystem(CRoom* room, RoomLayer* layer) {
    if (room == nullptr || layer == nullptr) return -1;
    // A stored id is only trusted while it still names the system made for
    // the layer (the system goes with its room and its id may since name
    // another one) and, in the current room, while that system is still on
    // this layer.
    if (const ParticleSystem* system = ParticleSystem_Find(layer->effectParticleSystem);
        system != nullptr && system->serial == layer->effectParticleSystemSerial) {
        RoomLayer* on = nullptr;
        if (room != Room_Current ||
            (system->elementId != -1 && room->FindElementById(system->elementId, &on) != nullptr && on == layer)) {
            return system->id;
        }
    }
    layer->effectParticleSystem = ParticleSystem_CreateOnLayer(layer->id, false, -1);
    const ParticleSystem* made = ParticleSystem_Find(layer->effectParticleSystem);
    layer->effectParticleSystemSerial = made != nullptr ? made->serial : 0;
    return layer->effectParticleSystem;
}

void Effects_Forget() { g = EffectState{}; }
