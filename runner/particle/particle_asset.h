// Particle-system assets: systems designed ahead of time (the PSYS chunk)
// with their emitter templates (the PSEM chunk, each with a particle type of
// its own), those that scripts describe as structs, their instantiation
// into live systems, bursts of an asset into a system, the info structs of
// assets and systems, and the systems' passage across room changes.
// Main thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "runner/core/rvalue.h"
#include "runner/particle/particle_system.h"

class GameDataFile;
struct LayerParticleElement;
struct ZQObjectBase;

// An emitter template: the settings of an emitter, with a particle type id.
// Its particle array is never used; it owns its name.
struct ParticleEmitterAsset : ParticleEmitter {};

struct ParticleSystemAsset {
    std::optional<std::string> name;
    int32_t xorigin = 0, yorigin = 0;
    int32_t drawOrder = 0;  // 0: oldest particles first
    bool globalSpace = false;
    // What a struct-described asset made for itself (empty for chunk assets).
    std::vector<int32_t> ownedEmitterAssets;
    std::vector<int32_t> ownedTypes;
    int32_t index = -1;
    // Indices into the emitter-asset table, in the asset's order; an index
    // outside the table counts as an empty entry.
    std::vector<int32_t> emitters;

    // Makes a live system from the asset: on the element when one is given,
    // otherwise on the layer (-1: a depth-0 layer of the current room), with
    // the id (-1: the next direct id). The asset's emitters are walked from
    // the last to the first, so slot 0 holds the last one. The system id, or
    // -1 when it could not be placed.
    int32_t Instantiate(int32_t layerId, bool persistent, LayerParticleElement* element, int32_t id);
    // particle_delete: empties the asset's table entry and frees what the
    // asset made (its emitter assets and the types that still exist).
    // Systems made from it keep running; their asset index then names an
    // empty entry.
    static void Destroy(ParticleSystemAsset* asset);
};

// The chunk readers of the chunk table: each appends one table entry per
// record (an empty one for offset 0). Every offset and count is checked
// against the chunk and the file before anything is made; a bad chunk fails
// the load through the file's error and leaves the table as it was.
bool ParticleEmitterAsset_ReadPSEM(const uint8_t* chunk, uint32_t size, GameDataFile& file);
bool ParticleSystemAsset_ReadPSYS(const uint8_t* chunk, uint32_t size, GameDataFile& file);

// The tables. An index names an entry when it lies in the table and the
// entry is not empty; otherwise null.
ParticleSystemAsset* ParticleSystemAsset_Get(int32_t index);
ParticleEmitterAsset* ParticleEmitterAsset_Get(int32_t index);
bool ParticleSystemAsset_Exists(int32_t index);
int32_t ParticleSystemAsset_Count();
int32_t ParticleEmitterAsset_Count();
// The asset lookup's view: the name of an existing asset (null for none),
// and the first asset of that exact name (-1).
const char* ParticleSystemAsset_NameOf(int32_t index);
int32_t ParticleSystemAsset_FindByName(const char* name);
// Empties both tables (the types made for them are the type table's);
// start-up, each game-data pass and shutdown.
void ParticleAssets_FreeAll();

// Instantiation by asset index; -1 for an asset that does not exist.
int32_t ParticleSystemAsset_Instantiate(int32_t index, int32_t layerId, bool persistent,
                                        LayerParticleElement* element, int32_t id);
// part_particles_burst: every enabled emitter of the asset emits once into
// the system at (x, y), each through one of the system's enabled emitters
// (new ones made while there are too few). A missing system or asset is a
// console line.
void ParticleSystem_BurstAsset(int32_t systemId, float x, float y, int32_t assetIndex);

// particle_add: a new asset from the struct argument. Runtime errors for a
// wrong argument count or kind and for every refused member; on any error
// nothing of the call stays but an empty asset entry and the result is left
// undefined. Success: result is a particle_system_resource reference.
void ParticleSystemAsset_FromStruct(RValue* result, int32_t argc, RValue* args);
// particle_get_info and part_system_get_info: a new plain struct describing
// the live system (instanceMode) or the asset of the index. The caller has
// checked that it exists; result is undefined otherwise.
void Particles_GetInfo(RValue* result, int32_t index, bool instanceMode);

// The room change: at the end of a room its room-bound systems go (the
// room's own elements kept) and persistent ones are taken off their layers,
// remembering the layer names; when the next room starts they are put back
// on the layer of the same name (any case), made when missing, or at their
// depth.
void Particles_RoomEnd();
void Particles_RoomStart();

// The reference type of particle-system assets ("particle_system_resource").
constexpr uint32_t kParticleSystemAssetRef = 0x100000B;
