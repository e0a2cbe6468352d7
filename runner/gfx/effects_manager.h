// The effects manager's map from an effect's name to its information record
// (the parsed description of a filter or effect that the game data carries).
// Empty until the effect descriptions are read; it lives for the whole run
// and is released at exit. Main thread.
#pragma once

#include <cstdint>

#include "runner/core/hash_map.h"

// The parsed description of a filter or effect; the effect reader derives
// its records from it.
struct EffectInfo {
    virtual ~EffectInfo() = default;
};

// One slot: the record, the name (owned) and the name's hash (31-bit
// MurmurHash3, 0 marking an empty slot).
struct EffectInfoEntry {
    EffectInfo* info;
    char* name;
    int32_t hash;
};

struct EffectInfoTraits : HashMapRules {
    using Key = const char*;
    using Entry = EffectInfoEntry;
    static int32_t Hash(const char* name);
    static const char* KeyOf(const EffectInfoEntry& entry) { return entry.name; }
    static bool Equal(const char* a, const char* b);
};

using EffectInfoMap = HashMap<EffectInfoTraits>;

// The manager's state: the map, at capacity 8 with its release routine from
// program start.
struct EffectsManager {
    EffectInfoMap infoMap;
};
EffectsManager& EffectsManager_Get();

// The record of an effect name, or null.
EffectInfo* EffectsManager_FindInfo(const char* name);
// Enters a record under a copy of the name; a record already entered under
// the name is released and replaced.
void EffectsManager_AddInfo(const char* name, EffectInfo* info);
// Program exit: every entry is released and the slot array freed.
void EffectsManager_FreeInfo();
