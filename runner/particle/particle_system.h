// Particle systems and their emitters: the records, the process-wide system
// table (a direct table for ids the runner hands out, a sorted list for ids
// the caller chooses), the attachment of systems to room layers through
// particle-system elements, and the emitter slots. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runner/gfx/matrix.h"

struct LayerParticleElement;
struct ParticleSystemInfo;

// One live particle, kept by the emitter that made it.
struct Particle {
    bool alive = false;
    int32_t type = 0;
    int32_t age = 0;
    int32_t life = 0;
    float x = 0, y = 0;
    float speed = 0;
    float direction = 0;
    float angle = 0;
    int32_t colourMode = 0;
    int32_t colours[6] = {};
    int32_t colour = 0;
    float alpha = 0;
    float xsize = 0, ysize = 0;
    int32_t startSubimage = 0;
    float subimage = 0;
    int32_t seed = 0;
    // How many spawns, each made by a particle spawned in the same ageing
    // pass, lead to this one (0 for particles older than the pass).
    int32_t spawnDepth = 0;
};

// Time units of delays and intervals.
enum ParticleTimeUnit : int32_t { PARTICLE_UNIT_SECONDS = 0, PARTICLE_UNIT_STEPS = 1 };

// One emitter slot of a system. A new record is zero-filled; creation gives
// the settings their defaults (ParticleEmitter_Clear).
struct ParticleEmitter {
    // particles.size() is the capacity; the first particleCount are live,
    // records beyond are kept for reuse.
    int32_t particleCapacity = 0;
    std::vector<std::unique_ptr<Particle>> particles;
    int32_t particleCount = 0;
    bool exists = false;
    bool draining = false;  // destroyed while its particles still live
    std::string name;
    bool enabled = false;
    int32_t mode = 0;  // 0 stream, 1 burst, -1 none set
    float number = 0;
    bool relative = false;
    double delayMin = 0, delayMax = 0, delayLeft = 0;
    int32_t delayUnit = 0;
    double intervalMin = 0, intervalMax = 0, intervalLeft = 0;
    int32_t intervalUnit = 0;
    float xmin = 0, xmax = 0, ymin = 0, ymax = 0;
    int32_t distribution = 0;  // 0 linear, 1 gaussian, 2 inverse gaussian
    int32_t shape = 0;         // 0 rectangle, 1 ellipse, 2 diamond, 3 line
    int32_t type = 0;
};

// One particle system.
struct ParticleSystem {
    int32_t id = 0;
    // A number no other system made in this process carries (never 0).
    uint64_t serial = 0;
    int32_t assetIndex = 0;
    // emitters.size(); emitterSlots and emitterCount are always equal to it.
    int32_t emitterSlots = 0;
    std::vector<std::unique_ptr<ParticleEmitter>> emitters;
    int32_t emitterCount = 0;
    bool oldToNew = false;
    float depth = 0;
    float xorigin = 0, yorigin = 0;
    float x = 0, y = 0;
    bool automaticUpdate = false;
    bool automaticDraw = false;
    int32_t colour = 0;
    float alpha = 0;
    float angle = 0;
    bool globalSpace = false;
    Matrix4 matrix{};  // row-vector convention, translation in the fourth row
    int32_t elementId = -1;
    bool roomBound = false;
};

// Ids at or above this are kept in the sorted list; below, in the direct table.
constexpr int32_t kParticleSystemDirectIds = 0x800000;

// The system with the id, or null (negative or unknown ids).
ParticleSystem* ParticleSystem_Find(int32_t id);
bool ParticleSystem_Exists(int32_t id);
// What the rooms area reads of a live system; false for an unknown id.
bool ParticleSystem_FindInfo(int32_t id, ParticleSystemInfo* info);
// Makes a system for an element the caller already placed (or null): with id
// -1 the lowest free direct id, otherwise the given id (at least
// kParticleSystemDirectIds) in the sorted list. Answers the id.
int32_t ParticleSystem_Create(int32_t layerId, bool persistent, LayerParticleElement* element, int32_t id);
// Makes a system on the layer of the layer built-ins' target room (-1: a
// depth-0 layer of the current room); -1 when the layer is not there or the
// element cannot be added.
int32_t ParticleSystem_CreateOnLayer(int32_t layerId, bool persistent, int32_t id);
// Drops the emitters and particles and gives the fields their reset values;
// with relayer, a system not on a depth-0 layer moves to one.
void ParticleSystem_Reset(int32_t id, bool relayer);
// Resets the system, removes its element (and a dynamic layer left empty)
// and frees it.
void ParticleSystem_Destroy(int32_t id);
// Destroys every system and empties both stores; start-up and shutdown.
void ParticleSystem_DestroyAll();
// Empties the type and system tables; the early start-up.
void Particles_Init();
// Frees every emitter of the system.
void ParticleSystem_DestroyEmitters(int32_t id);
// Frees every particle record of every emitter of the system.
void ParticleSystem_ClearParticles(int32_t id);
// Live particles of every emitter slot, draining ones included.
int32_t ParticleSystem_CountParticles(int32_t id);
void ParticleSystem_SetPosition(int32_t id, float x, float y);
void ParticleSystem_SetAngle(int32_t id, float angle);
void ParticleSystem_SetColour(int32_t id, int32_t colour, float alpha);
void ParticleSystem_SetDrawOrder(int32_t id, bool oldToNew);
void ParticleSystem_SetAutomaticUpdate(int32_t id, bool on);
void ParticleSystem_SetAutomaticDraw(int32_t id, bool on);
void ParticleSystem_SetGlobalSpace(int32_t id, bool on);
void ParticleSystem_SetMatrix(int32_t id, const float m[16]);
// Stores the depth; the system changes layer when pending changes apply.
void ParticleSystem_SetDepth(int32_t id, float depth);
// Puts the system on a new element at its depth in the current room.
void ParticleSystem_ApplyDepth(int32_t id);
// The pending-change step: ParticleSystem_ApplyDepth for every system whose
// depth changed, in order, then the list is emptied.
void ParticleSystem_ApplyPendingDepths();
// Ids waiting in the pending-depth list.
const std::vector<int32_t>& ParticleSystem_PendingDepths();
// Moves the system to a layer of the current room; with the layer elsewhere
// (another target room, or no such layer) it stays attached at its depth.
void ParticleSystem_MoveToLayer(int32_t id, int32_t layerId);
// The layer of the current room holding the system's element, or -1.
int32_t ParticleSystem_GetLayer(int32_t id);
// The system at a combined index (direct slots, then the sorted list), or
// null for a free slot or an index outside 0 .. ParticleSystem_CountSlots().
ParticleSystem* ParticleSystem_AtSlot(int32_t index);
// The direct table's length plus the sorted list's count: the range a
// particle_system_instance reference index must lie in.
int32_t ParticleSystem_CountSlots();
// The number of systems, the highest combined index holding one (-1 when
// none) and the combined slot count.
int32_t ParticleSystem_ResourceCounts(int32_t* lastSlot, int32_t* slots);
// The sorted list's capacity (2 after start-up, doubling and halving).
int32_t ParticleSystem_SortedCapacity();
// Emitters that exist in all systems.
int32_t ParticleEmitter_GlobalCount();

// Emitters. A valid emitter: the system exists, the slot is below its
// emitterCount and the emitter exists; other calls do nothing.
int32_t ParticleEmitter_Create(int32_t systemId);
void ParticleEmitter_Clear(int32_t systemId, int32_t slot);
void ParticleEmitter_Destroy(int32_t systemId, int32_t slot);
void ParticleEmitter_DestroyAll(int32_t systemId);
bool ParticleEmitter_Exists(int32_t systemId, int32_t slot);
// The emitter of a valid slot, else null.
ParticleEmitter* ParticleEmitter_Get(int32_t systemId, int32_t slot);
void ParticleEmitter_Enable(int32_t systemId, int32_t slot, bool on);
void ParticleEmitter_SetRelative(int32_t systemId, int32_t slot, bool on);
void ParticleEmitter_SetRegion(int32_t systemId, int32_t slot, float xmin, float xmax, float ymin, float ymax,
                               int32_t shape, int32_t distribution);
// Stores type and number of any slot below emitterSlots; a missing system
// or slot is reported on the output console.
void ParticleEmitter_SetStream(int32_t systemId, int32_t slot, int32_t type, float number);
void ParticleEmitter_SetDelay(int32_t systemId, int32_t slot, double min, double max, int32_t unit);
void ParticleEmitter_SetInterval(int32_t systemId, int32_t slot, double min, double max, int32_t unit);
// Emits once over the emitter's region, for a valid emitter that is enabled.
void ParticleEmitter_Burst(int32_t systemId, int32_t slot, int32_t type, float number);
// Draw the remaining delay or interval from its range (random draws).
void ParticleEmitter_RollDelay(ParticleEmitter& emitter);
void ParticleEmitter_RollInterval(ParticleEmitter& emitter);
