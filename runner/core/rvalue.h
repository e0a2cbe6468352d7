// The script value: one 16-byte record for every variable, element, member,
// argument and result that compiled code, built-ins and the runner exchange,
// with its initialisers, copy, assignment, release, argument blocks and hashing.
#pragma once

#include <cstdint>

struct SharedString;
struct ValueArray;
struct ZQObjectBase;

// Kind codes (low 24 bits of the kind word).
constexpr uint32_t VALUE_REAL = 0;
constexpr uint32_t VALUE_STRING = 1;
constexpr uint32_t VALUE_ARRAY = 2;
constexpr uint32_t VALUE_PTR = 3;
constexpr uint32_t VALUE_VEC3 = 4;
constexpr uint32_t VALUE_UNDEFINED = 5;
constexpr uint32_t VALUE_OBJECT = 6;  // struct or method
constexpr uint32_t VALUE_INT32 = 7;
constexpr uint32_t VALUE_VEC4 = 8;
constexpr uint32_t VALUE_VEC44 = 9;
constexpr uint32_t VALUE_INT64 = 10;
constexpr uint32_t VALUE_ACCESSOR = 11;
constexpr uint32_t VALUE_NULL = 12;
constexpr uint32_t VALUE_BOOL = 13;
constexpr uint32_t VALUE_ITERATOR = 14;
constexpr uint32_t VALUE_REF = 15;
constexpr uint32_t VALUE_UNSET = 0x00FFFFFF;

// The kind word's low 24 bits hold the kind code.
constexpr uint32_t VALUE_KIND_MASK = 0x00FFFFFF;
// Bit (kind mod 32) set for the counted kinds: string, array, struct.
constexpr uint32_t VALUE_COUNTED_MASK = 0x46;
// Flag of a pointer value that owns (and deletes) the object it points to.
constexpr uint32_t VALUE_FLAG_OWNED = 8;

// The script value. The payload's meaning depends on the kind; an int32 lives
// in the low 4 bytes and the high 4 bytes are then undefined.
struct RValue {
    union {
        double real;           // real, bool
        int32_t v32;           // int32
        int64_t v64;           // int64, ref (type code << 32 | index)
        void* ptr;             // pointer, accessor
        SharedString* str;     // string (may be null)
        ValueArray* arr;       // array (may be null)
        ZQObjectBase* obj;     // struct or method (may be null)
    };
    uint32_t flags;
    uint32_t kind;
};
static_assert(sizeof(RValue) == 16, "RValue must stay a 16-byte record");

// Base of objects that a pointer value may own (VALUE_FLAG_OWNED): releasing
// the value deletes the object through this virtual destructor.
struct RValueOwnedObject {
    virtual ~RValueOwnedObject() = default;
};

// The kind code of a value (the kind word's low 24 bits).
inline uint32_t RValue_Kind(const RValue* value) { return value->kind & VALUE_KIND_MASK; }
// True for the kinds whose copy and release do more than move the payload.
inline bool RValue_IsCountedKind(uint32_t kind) { return ((VALUE_COUNTED_MASK >> (kind & 31)) & 1u) != 0; }
// True when releasing the value has work to do: a counted kind or an owning pointer.
inline bool RValue_NeedsRelease(const RValue* value) {
    return RValue_IsCountedKind(value->kind) ||
           ((value->kind & VALUE_KIND_MASK) == VALUE_PTR && (value->flags & VALUE_FLAG_OWNED) != 0);
}

// Initialisers: write kind and payload into raw storage; nothing is released
// and the flags are left as they are.
inline void RValue_InitUnset(RValue* value) { value->v64 = 0; value->kind = VALUE_UNSET; }
// Kind undefined, payload 0.
inline void RValue_InitUndefined(RValue* value) { value->v64 = 0; value->kind = VALUE_UNDEFINED; }
inline void RValue_InitReal(RValue* value, double real) { value->real = real; value->kind = VALUE_REAL; }
inline void RValue_InitRealFromInt(RValue* value, int32_t number) {
    value->real = static_cast<double>(number);
    value->kind = VALUE_REAL;
}
inline void RValue_InitBool(RValue* value, bool flag) { value->real = flag ? 1.0 : 0.0; value->kind = VALUE_BOOL; }
inline void RValue_InitInt32(RValue* value, int32_t number) {
    value->v64 = 0;
    value->v32 = number;
    value->kind = VALUE_INT32;
}
inline void RValue_InitInt64(RValue* value, int64_t number) { value->v64 = number; value->kind = VALUE_INT64; }
// Kind struct over the object; no write barrier (the caller owns that step).
inline void RValue_InitObject(RValue* value, ZQObjectBase* object) { value->obj = object; value->kind = VALUE_OBJECT; }
// Kind ref from an asset id as compiled code stores it (kind byte, 24-bit index).
void RValue_InitAssetRef(RValue* value, int32_t packedAssetId);
// Fresh values of the plain kinds, for operands built on the spot.
inline RValue RValue_MakeReal(double real) {
    RValue value{};
    RValue_InitReal(&value, real);
    return value;
}
inline RValue RValue_MakeInt32(int32_t number) {
    RValue value{};
    RValue_InitInt32(&value, number);
    return value;
}
inline RValue RValue_MakeInt64(int64_t number) {
    RValue value{};
    RValue_InitInt64(&value, number);
    return value;
}
// Constructs a copy of the source in raw storage (kind, flags, payload; counted
// kinds take their reference). A copy of an owning pointer only refers to it.
void RValue_CopyConstruct(RValue* destination, const RValue* source);

// Releases the payload of a counted kind or of an owning pointer. The kind is
// not changed; a string payload becomes null.
void RValue_Free(RValue* value);
// RValue_Free for counted kinds only.
inline void RValue_FreeIfCounted(RValue* value) {
    if (RValue_IsCountedKind(value->kind)) RValue_Free(value);
}
// Copies a counted source payload into a destination whose kind and flags the
// caller has set: takes the reference and runs the write barrier from the
// owner on top of the OwnerStack.
void RValue_CopyCounted(RValue* destination, const RValue* source);
// Same operation as RValue_CopyCounted, under the name compiled code uses.
void VM_CopyValue(RValue* destination, const RValue* source);

// The assignment operator: releases the old payload, takes kind, flags and
// payload of the source, and reports arrays and structs dropped for undefined
// to the collector. Assigning a value to itself does nothing.
RValue* RValue_Assign(RValue* destination, const RValue* source);
// Same as RValue_Assign.
RValue* RValue_Copy(RValue* destination, const RValue* source);

// Typed assignments: release the old payload, store kind and payload, keep flags.
void RValue_AssignReal(RValue* value, double real);
void RValue_AssignRealFromInt(RValue* value, int32_t number);
void RValue_AssignInt64(RValue* value, int64_t number);
void RValue_AssignBool(RValue* value, bool flag);
// Kind struct, then the write barrier from the OwnerStack top to the object.
void RValue_AssignObject(RValue* value, ZQObjectBase* object);

// Reads as plain types; each forwards to the matching value conversion and
// is defined together with the conversions.
// The text of a string value whose record and text exist; "" for any other
// value, a string without its record and a record without its text.
const char* RValue_GetStringOrEmpty(const RValue* value);
// The one body of the trivial accessors that give back what they are given.
uint64_t ReturnFirstArgument(uint64_t x);

bool RValue_AsBool(const RValue* value);
int32_t RValue_AsInt32(const RValue* value);
int64_t RValue_AsInt64(const RValue* value);
double RValue_AsReal(const RValue* value);

// The script object a value designates: a struct's object, or the instance
// that an instance/object reference or a number names; else null.
ZQObjectBase* RValue_AsObject(const RValue* value);
// Lookup of an instance by id or object index used by RValue_AsObject; the
// instance layer installs it. Without one every lookup gives null.
using InstanceFindFn = ZQObjectBase* (*)(int64_t idOrObjectIndex);
void RValue_SetInstanceFinder(InstanceFindFn finder);
// The installed lookup, or null.
InstanceFindFn RValue_InstanceFinder();

// The argument block compiled code builds for a call: count pointers to count
// values, all in one tracked allocation (pointers first, then the values).
struct ArgumentArray {
    int32_t count;
    RValue** slots;
};

// Fills the block with max(given, declared) slots: copies of the given values,
// then undefined slots. sources holds given pointers.
void ArgumentArray_Init(ArgumentArray* block, int32_t givenCount, int32_t declaredCount,
                        const RValue* const* sources);
// Releases every slot (left undefined) and frees the block's allocation.
void ArgumentArray_Free(ArgumentArray* block);

// 64-bit hash (variable_clone, array set built-ins). Unset raises an error.
uint64_t RValue_Hash(const RValue* value);
// 32-bit hash offered to extensions. Unset raises an error.
uint32_t RValue_Hash32(const RValue* value);
