/*
 * Keeps one map from effect names to heap-allocated info records, built the first time
 * EffectsManager_Get runs. Adding stores a private copy of the name and hands the record over to
 * the map, whose release routine later frees both. Lookups hand out the stored record itself, so a
 * pointer from one must not be kept past a replacement under the same name or past
 * EffectsManager_FreeInfo.
 */
#include "runner/gfx/effects_manager.h"

#include <cstring>

#include "runner/core/memory_manager.h"
#include "runner/vm/name_hash_map.h"

namespace {

// Frees an entry's name and its record with everything the record owns.
void ReleaseEntry(EffectInfoEntry* entry) {
    // The name came from VN_ALLOC and the record from new, so each goes back its own way.
    MemoryManager_Free(entry->name);
    delete entry->info;
    entry->name = nullptr;
    entry->info = nullptr;
}

EffectsManager MakeManager() {
    EffectsManager manager;
    manager.infoMap.Init(8);
    manager.infoMap.release = ReleaseEntry;
    return manager;
}

}  // namespace

int32_t EffectInfoTraits::Hash(const char* name) { return NameHashMapTraits::Hash(name); }

bool EffectInfoTraits::Equal(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

EffectsManager& EffectsManager_Get() {
    static EffectsManager manager = MakeManager();
    return manager;
}

// The result points into the parameters vector and is stale once that vector changes.
const EffectParameterInfo* EffectInfo::FindParameter(const char* parameterName) const {
    if (parameterName == nullptr) return nullptr;
    for (const EffectParameterInfo& parameter : parameters) {
        if (parameter.name == parameterName) return &parameter;
    }
    return nullptr;
}

EffectInfo* EffectsManager_LookupInfo(const char* name) {
    if (name == nullptr) return nullptr;
    const EffectInfoEntry* entry = EffectsManager_Get().infoMap.Find(name);
    return entry != nullptr ? entry->info : nullptr;
}

void EffectsManager_AddInfo(const char* name, EffectInfo* info) {
    // A null name enters nothing, and the record stays with the caller.
    if (name == nullptr) return;
    // Counts the terminator too: "blur" takes 5 bytes.
    const size_t length = std::strlen(name) + 1;
    char* copy = static_cast<char*>(VN_ALLOC(length));
    std::memcpy(copy, name, length);
    EffectsManager_Get().infoMap.Insert(EffectInfoEntry{info, copy, 0});
}

void EffectsManager_FreeInfo() {
    EffectInfoMap& map = EffectsManager_Get().infoMap;
    map.ReleaseEach();
    map.Destroy();  // a later entry makes the slots again
}
