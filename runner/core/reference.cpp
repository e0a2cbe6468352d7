// The reference-type table and its two name lookups.
#include "runner/core/reference.h"

#include <cstring>

// Both lookups scan these rows from the top; names and codes are each unique, so row order doesn't
// change a result. A new row needs REF_TYPE_COUNT raised with it: a count larger than the rows
// would leave null names for strcmp to read.
const RefTypeEntry RefTypeTable[REF_TYPE_COUNT] = {
    {"instance", 0x4000001},
    {"ds_list", 0x2000001},
    {"ds_map", 0x2000002},
    {"ds_grid", 0x2000004},
    {"ds_queue", 0x2000008},
    {"ds_stack", 0x2000010},
    {"ds_priority", 0x2000020},
    {"object", 0x1000000},
    {"sprite", 0x1000001},
    {"sound", 0x1000002},
    {"room", 0x1000003},
    {"path", 0x1000004},
    {"script", 0x1000005},
    {"font", 0x1000006},
    {"timeline", 0x1000007},
    {"shader", 0x1000008},
    {"sequence", 0x1000009},
    {"animcurve", 0x100000A},
    {"particle_system_resource", 0x100000B},
    {"dbgref", 0x4000002},
    {"particle_system_instance", 0x4000004},
    {"particle_emitter", 0x4000008},
    {"particle_type", 0x4000010},
    {"buffer", 0x8000001},
    {"vertex_buffer", 0x8000002},
    {"vertex_format", 0x8000003},
    {"surface", 0x8000004},
    {"time_source", 0x8000005},
    {"layer", 0x8000006},
    {"flexpanel", 0x8000007},
    {"tilemap", 0x100000C},
    {"tileset", 0x100000D},
};

int32_t RefType_FromName(const char* name) {
    if (name == nullptr) return -1;
    for (const RefTypeEntry& entry : RefTypeTable) {
        if (std::strcmp(entry.name, name) == 0) return entry.code;
    }
    return -1;
}

// The text returned is a literal, so callers must not free it.
const char* RefType_Name(int32_t typeCode) {
    for (const RefTypeEntry& entry : RefTypeTable) {
        if (entry.code == typeCode) return entry.name;
    }
    return "unknown";
}

// Asset kinds 14 and 15 in the kind byte stand for an instance and a particle
// system instance; every other kind byte is an asset type.
void RValue_InitAssetRef(RValue* value, int32_t packedAssetId) {
    // Going through unsigned keeps a top byte of 0x80 or more from being sign-extended by the
    // shift.
    uint32_t kindByte = static_cast<uint32_t>(packedAssetId) >> 24;
    uint32_t typeCode;
    if (kindByte == 14) {
        typeCode = REF_INSTANCE;
    } else if (kindByte == 15) {
        typeCode = REF_PARTICLE_SYSTEM_INSTANCE;
    } else {
        // For example, 0x01000005 has kind byte 1 and becomes code 0x1000001 (sprite) with index
        // 5. Kind bytes above 15 give codes with no table row, which RefType_Name reports as
        // "unknown".
        typeCode = REF_ASSET_BASE + kindByte;
    }
    value->v64 = RValue_MakeRef(typeCode, static_cast<uint32_t>(packedAssetId) & 0xFFFFFFu);
    value->kind = VALUE_REF;
}
