// The classic effects: twelve ready-made particle effects (explosion, ring,
// ellipse, firework, smoke, rising smoke, star, spark, flare, cloud, rain,
// snow) in three sizes, made in two shared persistent systems (below and
// above everything) or in a layer's own effect system, from 35 particle
// types of the type table set up again at every call. Their numbers are
// tuned for 30 steps per second and scaled for faster games. Main thread.
#pragma once

#include <cstdint>

struct CRoom;
struct RoomLayer;

// Effect kinds and sizes (any size other than small or large is medium).
enum EffectKind : int32_t {
    EFFECT_EXPLOSION = 0,
    EFFECT_RING = 1,
    EFFECT_ELLIPSE = 2,
    EFFECT_FIREWORK = 3,
    EFFECT_SMOKE = 4,
    EFFECT_SMOKE_UP = 5,
    EFFECT_STAR = 6,
    EFFECT_SPARK = 7,
    EFFECT_FLARE = 8,
    EFFECT_CLOUD = 9,
    EFFECT_RAIN = 10,
    EFFECT_SNOW = 11,
};
enum EffectSize : int32_t { EFFECT_SIZE_SMALL = 0, EFFECT_SIZE_MEDIUM = 1, EFFECT_SIZE_LARGE = 2 };

// The shared systems' depths.
constexpr float kEffectsBelowDepth = 50;
constexpr float kEffectsAboveDepth = -15000;
// How many particle types the effects make.
constexpr int32_t kEffectTypeCount = 35;

// Makes the below and the above system when either does not exist
// (persistent, their depths applied with the pending changes) and, the
// first time only, the 35 effect types.
void Effects_Init();
// Makes the effect of the kind at (x, y) in the system (Effects_Init
// first); a kind outside 0 .. 11 makes nothing, and so do rain and snow
// without a current room.
void Effect_Create(int32_t systemId, int32_t kind, float x, float y, int32_t size, int32_t colour);
// The factor the effects' speeds and rates are scaled by: 1 up to 30 steps
// per second, else 30 over the game speed or, when the game runs well
// below its speed, over the frames counted in the last second.
float Effects_SpeedFactor();
// Empties the below and the above system of their particles (a system not
// made yet is passed over); layer effect systems keep theirs.
void Effects_Clear();
// The ids of the shared systems, -1 before the first effect.
int32_t Effects_BelowSystem();
int32_t Effects_AboveSystem();
// The id of effect type n (0 .. 34), -1 before they are made.
int32_t Effects_Type(int32_t n);
// The effect system of a layer of the room: the one stored in the layer
// while it still exists there, else a new room-bound system on the layer,
// stored in it. -1 when none can be made.
int32_t Effects_LayerSystem(CRoom* room, RoomLayer* layer);
// Forgets the shared systems and the types (the particle tables were
// emptied): start-up and shutdown.
void Effects_Forget();
