// Reference values: engine objects that scripts hold by number (instances,
// data structures, assets, buffers, surfaces, ...) carried as a value of kind
// ref whose payload packs a type code and an index; the table of type names.
#pragma once

#include <cstdint>

#include "runner/core/rvalue.h"

// Type codes used by the runtime core itself; the full list is RefTypeTable.
constexpr uint32_t REF_INSTANCE = 0x4000001;
constexpr uint32_t REF_OBJECT = 0x1000000;  // also the base of the asset codes
constexpr uint32_t REF_ASSET_BASE = 0x1000000;
constexpr uint32_t REF_PARTICLE_SYSTEM_INSTANCE = 0x4000004;
constexpr uint32_t REF_TILEMAP = 0x100000C;
constexpr uint32_t REF_SURFACE = 0x8000004;

// One row of the reference-type table.
struct RefTypeEntry {
    const char* name;
    int32_t code;
};
// Number of rows of RefTypeTable.
constexpr int32_t REF_TYPE_COUNT = 32;
// The 32 reference types with their names, in table order.
extern const RefTypeEntry RefTypeTable[REF_TYPE_COUNT];

// The type code whose name equals name exactly (case counts), or -1.
int32_t RefType_FromName(const char* name);
// The name of a type code, or "unknown".
const char* RefType_Name(int32_t typeCode);

// The payload of a reference: type code in the high 32 bits, index in the low.
inline int64_t RValue_MakeRef(uint32_t typeCode, uint32_t index) {
    return static_cast<int64_t>((static_cast<uint64_t>(typeCode) << 32) | index);
}
// Makes value (holding nothing to release) a reference of that type and index.
inline void RValue_InitRef(RValue* value, uint32_t typeCode, int32_t index) {
    value->v64 = RValue_MakeRef(typeCode, static_cast<uint32_t>(index));
    value->flags = 0;
    value->kind = VALUE_REF;
}
// The type code of a ref value's payload.
inline uint32_t RValue_RefType(const RValue* value) { return static_cast<uint32_t>(static_cast<uint64_t>(value->v64) >> 32); }
// The index of a ref value's payload (low 32 bits, signed).
inline int32_t RValue_RefIndex(const RValue* value) { return static_cast<int32_t>(static_cast<uint32_t>(value->v64)); }
