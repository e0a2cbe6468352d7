// The particle-system asset and emitter-asset tables, instantiation of an
// asset into a live system, bursts of an asset into a system and the
// deletion of assets.
#include "runner/particle/particle_asset.h"

#include <cstring>
#include <memory>

#include "runner/particle/particle_asset_tables.h"
#include "runner/particle/particle_simulation.h"
#include "runner/particle/particle_type.h"
#include "runner/room/layer.h"
#include "runner/vm/console.h"

namespace {

// The position in the table is the asset's index. Deleting an asset leaves a null slot instead of
// closing the gap, so other indexes stay valid and every reader must allow for null.
std::vector<std::unique_ptr<ParticleSystemAsset>> g_assets;
// Assets refer to these by index. Slots work as in g_assets, except that
// ParticleAssets_StoreEmitter fills freed ones again.
std::vector<std::unique_ptr<ParticleEmitterAsset>> g_emitterAssets;

}  // namespace

// Gives null both for an index out of range and for a deleted asset. The table keeps ownership, so
// the pointer must not be used after the asset is destroyed.
ParticleSystemAsset* ParticleSystemAsset_Get(int32_t index) {
    if (index < 0 || size_t(index) >= g_assets.size()) return nullptr;
    return g_assets[size_t(index)].get();
}

ParticleEmitterAsset* ParticleEmitterAsset_Get(int32_t index) {
    if (index < 0 || size_t(index) >= g_emitterAssets.size()) return nullptr;
    return g_emitterAssets[size_t(index)].get();
}

bool ParticleSystemAsset_Exists(int32_t index) { return ParticleSystemAsset_Get(index) != nullptr; }

// Counts slots, deleted ones included, so it is a bound for loops over indexes and not the number
// of live assets.
int32_t ParticleSystemAsset_Count() { return int32_t(g_assets.size()); }

int32_t ParticleEmitterAsset_Count() { return int32_t(g_emitterAssets.size()); }

// Null means either no asset or an asset without a name. The text belongs to the asset and lasts
// no longer than its name.
const char* ParticleSystemAsset_NameOf(int32_t index) {
    const ParticleSystemAsset* asset = ParticleSystemAsset_Get(index);
    return asset != nullptr && asset->name ? asset->name->c_str() : nullptr;
}

// Compares the exact text, case included; among assets with the same name the lowest index wins.
int32_t ParticleSystemAsset_FindByName(const char* name) {
    if (name == nullptr) return -1;
    for (size_t i = 0; i < g_assets.size(); ++i) {
        const ParticleSystemAsset* asset = g_assets[i].get();
        if (asset != nullptr && asset->name && *asset->name == name) return int32_t(i);
    }
    return -1;
}

// Indexes handed out earlier become invalid, and the next append starts again at 0.
void ParticleAssets_FreeAll() {
    g_assets.clear();
    g_assets.shrink_to_fit();
    g_emitterAssets.clear();
    g_emitterAssets.shrink_to_fit();
}

int32_t ParticleAssets_Append(std::unique_ptr<ParticleSystemAsset> asset) {
    const auto index = int32_t(g_assets.size());
    // The index is written before the move, which empties the pointer. A null asset is stored as
    // well and takes up an index, so the entries after it keep their positions.
    if (asset != nullptr) asset->index = index;
    g_assets.push_back(std::move(asset));
    return index;
}

int32_t ParticleAssets_AppendEmitter(std::unique_ptr<ParticleEmitterAsset> emitter) {
    g_emitterAssets.push_back(std::move(emitter));
    return int32_t(g_emitterAssets.size()) - 1;
}

// Takes the first free slot: with slots 0 and 2 in use and 1 freed, the result is 1. An index kept
// after its emitter was freed can therefore come to name a different emitter.
int32_t ParticleAssets_StoreEmitter(std::unique_ptr<ParticleEmitterAsset> emitter) {
    for (size_t i = 0; i < g_emitterAssets.size(); ++i) {
        if (g_emitterAssets[i] == nullptr) {
            g_emitterAssets[i] = std::move(emitter);
            return int32_t(i);
        }
    }
    return ParticleAssets_AppendEmitter(std::move(emitter));
}

void ParticleEmitterAsset_Reset(ParticleEmitterAsset& e) {
    e.name.clear();
    e.enabled = true;
    // Instantiate treats mode 0 as a stream, so -1 keeps a reset emitter out of that branch.
    e.mode = -1;
    e.number = 0;
    e.relative = false;
    e.delayMin = e.delayMax = e.delayLeft = 0;
    e.intervalMin = e.intervalMax = e.intervalLeft = 0;
    e.delayUnit = e.intervalUnit = PARTICLE_UNIT_STEPS;
    e.xmin = e.xmax = e.ymin = e.ymax = 0;
    e.distribution = 0;
    e.shape = 0;
    e.type = 0;
}

int32_t ParticleSystemAsset::Instantiate(int32_t layerId, bool persistent, LayerParticleElement* element, int32_t id) {
    // Ids below the direct bound are the runner's own to hand out, and an id
    // in use stays with its system: either way the new system takes the
    // next direct id instead.
    if (id != -1 && (id < kParticleSystemDirectIds || ParticleSystem_Exists(id))) id = -1;
    // When an element is given, layerId is not used; the system is created for the element
    // instead.
    const int32_t systemId = element != nullptr ? ParticleSystem_Create(-1, persistent, element, id)
                                                : ParticleSystem_CreateOnLayer(layerId, persistent, id);
    ParticleSystem* system = ParticleSystem_Find(systemId);
    if (system == nullptr) return -1;
    system->assetIndex = index;
    system->xorigin = float(xorigin);
    system->yorigin = float(yorigin);
    system->oldToNew = drawOrder == 0;
    system->globalSpace = globalSpace;
    // Runs backwards, so emitters 0, 1, 2 are created in the order 2, 1, 0.
    // ParticleSystem_BurstAsset pairs them in reverse too. Testing before the decrement takes
    // effect ends the loop correctly at 0 and for an empty list, although i is unsigned.
    for (size_t i = emitters.size(); i-- > 0;) {
        const ParticleEmitterAsset* source = ParticleEmitterAsset_Get(emitters[i]);
        // A freed emitter asset uses up no slot, so slots and positions in the list need not
        // match.
        if (source == nullptr) continue;
        const int32_t slot = ParticleEmitter_Create(systemId);
        ParticleEmitter* e = ParticleEmitter_Get(systemId, slot);
        if (e == nullptr) continue;
        e->name = source->name;
        e->enabled = source->enabled;
        e->mode = source->mode;
        e->number = source->number;
        e->relative = source->relative;
        e->distribution = source->distribution;
        e->shape = source->shape;
        e->xmin = source->xmin;
        e->ymin = source->ymin;
        e->xmax = source->xmax;
        e->ymax = source->ymax;
        e->type = source->type;
        ParticleEmitter_SetDelay(systemId, slot, double(float(source->delayMin)), double(float(source->delayMax)),
                                 source->delayUnit);
        ParticleEmitter_SetInterval(systemId, slot, double(float(source->intervalMin)),
                                    double(float(source->intervalMax)), source->intervalUnit);
        // A disabled emitter is still created with all its settings; it just emits nothing here.
        if (!e->enabled) continue;
        if (e->mode == 0) {
            ParticleEmitter_SetStream(systemId, slot, e->type, e->number);
        } else if (e->delayLeft <= 0) {
            // An emitter with delay time left does not burst now, which is why the delay is set
            // before this test.
            ParticleEmitter_Burst(systemId, slot, e->type, e->number);
        }
    }
    return systemId;
}

int32_t ParticleSystemAsset_Instantiate(int32_t index, int32_t layerId, bool persistent,
                                        LayerParticleElement* element, int32_t id) {
    ParticleSystemAsset* asset = ParticleSystemAsset_Get(index);
    return asset != nullptr ? asset->Instantiate(layerId, persistent, element, id) : -1;
}

void ParticleSystemAsset::Destroy(ParticleSystemAsset* asset) {
    if (asset == nullptr) return;
    const int32_t at = asset->index;
    // Frees the emitters listed as owned, which is a separate list from the emitters the asset
    // uses. Both loops read the record, so they must come before it is freed.
    for (int32_t owned : asset->ownedEmitterAssets) {
        if (owned >= 0 && size_t(owned) < g_emitterAssets.size()) g_emitterAssets[size_t(owned)].reset();
    }
    for (int32_t type : asset->ownedTypes) {
        // An owned type may already have been destroyed, for instance by part_type_destroy.
        if (ParticleType_Exists(type)) ParticleType_Destroy(type);
    }
    // Comparing the pointer makes sure the slot holds this very record. One that is not in the
    // table is deleted directly; either way the caller's pointer is dead afterwards.
    if (at >= 0 && size_t(at) < g_assets.size() && g_assets[size_t(at)].get() == asset) {
        g_assets[size_t(at)].reset();  // frees the record
    } else {
        delete asset;
    }
}

void ParticleSystem_BurstAsset(int32_t systemId, float x, float y, int32_t assetIndex) {
    ParticleSystem* system = ParticleSystem_Find(systemId);
    if (system == nullptr) {
        g_pOutputConsole->Output("part_particles_burst :: particle system does not exist!\n");
        return;
    }
    const ParticleSystemAsset* asset = ParticleSystemAsset_Get(assetIndex);
    if (asset == nullptr) {
        g_pOutputConsole->Output("part_particles_burst :: particle system asset does not exist!\n");
        return;
    }
    const size_t n = asset->emitters.size();
    std::vector<int32_t> slots;
    // Enabled emitters of the system are reused first. For an asset with three emitters and a
    // system with slots 0 and 2 enabled, the list becomes 0, 2 and one new slot.
    for (int32_t slot = 0; slot < system->emitterCount && slots.size() < n; ++slot) {
        const ParticleEmitter* e = ParticleEmitter_Get(systemId, slot);
        if (e != nullptr && e->enabled) slots.push_back(slot);
    }
    while (slots.size() < n) {
        const int32_t slot = ParticleEmitter_Create(systemId);
        // Gives up before anything is emitted, though emitters created so far remain in the
        // system.
        if (slot < 0) return;
        slots.push_back(slot);
    }
    for (size_t k = 0; k < n; ++k) {
        // With n = 3, k = 0 takes emitter 2 and k = 2 takes emitter 0. A skipped source leaves its
        // slot unused, so the other pairs do not shift.
        const ParticleEmitterAsset* source = ParticleEmitterAsset_Get(asset->emitters[n - 1 - k]);
        if (source == nullptr || !source->enabled) continue;
        ParticleEmitter* target = ParticleEmitter_Get(systemId, slots[k]);
        if (target == nullptr) continue;
        // The region moves with the burst position but keeps its size: xmin -10, xmax 10 and x 100
        // give a left edge of 90 and a width of 20.
        ParticleSystem_EmitInRegion(*system, *target, source->xmin + x, source->ymin + y, source->xmax - source->xmin,
                                    source->ymax - source->ymin, source->shape, source->distribution, source->type,
                                    source->number);
    }
}
