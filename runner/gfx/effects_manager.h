// The effects manager's map from an effect's name to its information record
// (the parsed description of a filter or effect that the game data carries).
// Empty until the effect descriptions are read; it lives for the whole run
// and is released at exit. Main thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runner/core/hash_map.h"

// Kinds of effect type: a filter is a shader the runner applies, an effect a
// struct built by a script constructor that draws for itself; an info of
// neither kind makes no instance.
constexpr int32_t EFFECT_KIND_NONE = 0;
constexpr int32_t EFFECT_KIND_FILTER = 1;
constexpr int32_t EFFECT_KIND_EFFECT = 2;

// Value types of an effect parameter (0: an unknown type word, never sent).
constexpr int32_t EFFECT_PARAMETER_UNKNOWN = 0;
constexpr int32_t EFFECT_PARAMETER_FLOAT = 1;
constexpr int32_t EFFECT_PARAMETER_INT = 2;
constexpr int32_t EFFECT_PARAMETER_BOOL = 3;
constexpr int32_t EFFECT_PARAMETER_SAMPLER = 4;

// A block of parameter values of one type: max(array size, 1) x elements
// values in the vector of the parameter's type (samplers: sprite names).
struct EffectValueBlock {
    bool present = false;
    std::vector<float> floats;
    std::vector<int32_t> ints;
    std::vector<uint8_t> bools;
    std::vector<std::string> texts;
};

// One parameter of an effect type.
struct EffectParameterInfo {
    std::string name;
    std::string displayName;
    float timeModulationPeriod = 0.0f;  // 0: off
    int32_t type = EFFECT_PARAMETER_UNKNOWN;
    int32_t elements = 0;   // values per entry
    int32_t arraySize = 0;  // 0: not an array
    EffectValueBlock defaults;
    EffectValueBlock min;  // kept with the parameter; nothing reads them
    EffectValueBlock max;
    bool repeat = false;  // sampler options
    bool filter = false;
    // Values of a block: elements x max(array size, 1).
    int64_t ValueCount() const { return int64_t(elements) * (arraySize > 1 ? arraySize : 1); }
};

// The parsed description of a filter or effect type.
struct EffectInfo {
    EffectInfo() = default;
    EffectInfo(const EffectInfo&) = default;
    EffectInfo& operator=(const EffectInfo&) = default;
    EffectInfo(EffectInfo&&) = default;
    EffectInfo& operator=(EffectInfo&&) = default;
    virtual ~EffectInfo() = default;

    std::string name;
    std::string displayName;
    // A filter's shader name, an effect's constructor script name.
    std::string target;
    int32_t kind = EFFECT_KIND_NONE;
    std::vector<EffectParameterInfo> parameters;

    // The parameter of a name, or null.
    const EffectParameterInfo* FindParameter(const char* parameterName) const;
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

// The record entered under a type name, or null (EffectsManager_FindInfo of
// runner/room also looks further and makes one).
EffectInfo* EffectsManager_LookupInfo(const char* name);
// Enters a record under a copy of the name; a record already entered under
// the name is released and replaced.
void EffectsManager_AddInfo(const char* name, EffectInfo* info);
// Program exit: every entry is released and the slot array freed.
void EffectsManager_FreeInfo();
