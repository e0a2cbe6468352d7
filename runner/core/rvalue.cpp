// Release, copy and assignment of script values, argument blocks and hashing.
#include "runner/core/rvalue.h"

#include <cmath>
#include <cstring>

#include "runner/core/crc32.h"
#include "runner/core/gc.h"
#include "runner/core/log.h"
#include "runner/core/memory_manager.h"
#include "runner/core/reference.h"
#include "runner/core/shared_string.h"
#include "runner/core/value_array.h"

namespace {

// Copies, assigns and releases 16-byte script values, builds argument blocks from such copies and
// hashes values. Copying goes through RValue_CopyCounted for strings, arrays and structs, which
// takes the reference or runs the collector's write barrier; other kinds just move 8 payload
// bytes. RValue_Free is the counterpart: it gives back string and array references and deletes
// owned pointer targets. The assignments combine the two, so what one side counts the other must
// uncount under the same conditions. The one piece of state kept here is this lookup pointer,
// which RValue_AsObject needs to turn ids into objects.
InstanceFindFn g_instanceFinder = nullptr;

// The flags a copy takes: a copy of an owning pointer only refers to the
// object, so that the object is deleted once, by its one owner.
uint32_t CopiedFlags(const RValue* source) {
    if ((source->kind & VALUE_KIND_MASK) == VALUE_PTR) return source->flags & ~VALUE_FLAG_OWNED;
    return source->flags;
}

// Real to int64 with the runtime's rules: NaN 0, infinities saturate, other
// values outside the range give the most negative integer.
int64_t RealToInt64(double real) {
    if (std::isnan(real)) return 0;
    if (std::isinf(real)) return real > 0 ? INT64_MAX : INT64_MIN;
    // 2^63 is compared as a double because INT64_MAX has no exact double. -2^63 itself passes the
    // test and converts exactly; 1e19 gives INT64_MIN.
    if (real >= 9223372036854775808.0 || real < -9223372036854775808.0) return INT64_MIN;
    return static_cast<int64_t>(real);
}

// Unlike RealToInt64, NaN gives INT32_MIN here: it fails both comparisons, and the negated test
// catches that. The lower bound is one below INT32_MIN because the cast truncates toward zero, so
// -2147483648.5 still converts to -2147483648.
int32_t RealToInt32(double real) {
    if (!(real > -2147483649.0 && real < 2147483648.0)) return INT32_MIN;
    return static_cast<int32_t>(real);
}

void ReleaseOld(RValue* value) {
    if (RValue_NeedsRelease(value)) RValue_Free(value);
}

}  // namespace

// The destination counts as raw storage: whatever it held is overwritten without a release, so a
// live value must go through RValue_Assign instead.
void RValue_CopyConstruct(RValue* destination, const RValue* source) {
    destination->kind = source->kind;
    destination->flags = CopiedFlags(source);
    if (RValue_IsCountedKind(source->kind)) {
        RValue_CopyCounted(destination, source);
    } else {
        destination->v64 = source->v64;
    }
}

// Only string and owned pointer payloads are nulled, which makes a second call on them harmless.
// An array keeps its pointer, so each further call would take another count off the record.
void RValue_Free(RValue* value) {
    switch (value->kind & VALUE_KIND_MASK) {
    case VALUE_STRING:
        if (value->str != nullptr) SharedString_Release(value->str);
        value->str = nullptr;
        break;
    case VALUE_ARRAY:
        // Counts are kept only while Array_CopyOnWrite is set, matching RValue_CopyCounted. A
        // count reaching 0 frees nothing here; the record stays readable, which RValue_Assign
        // relies on.
        if (Array_CopyOnWrite && value->arr != nullptr) {
            ValueArray* record = value->arr;
            --record->refcount;
            // Token 0 means no owner yet, so the record is claimed for the current token; a token
            // already set is kept.
            if (record->ownerToken == 0) record->ownerToken = Array_CurrentOwnerToken;
        }
        break;
    case VALUE_PTR:
        if ((value->flags & VALUE_FLAG_OWNED) != 0 && value->ptr != nullptr) {
            delete static_cast<RValueOwnedObject*>(value->ptr);
            // The object is gone; a second release must not delete it again.
            value->ptr = nullptr;
        }
        break;
    default:
        break;
    }
}

void RValue_CopyCounted(RValue* destination, const RValue* source) {
    switch (source->kind & VALUE_KIND_MASK) {
    case VALUE_STRING:
        destination->str = source->str;
        if (source->str != nullptr) ++source->str->refcount;
        break;
    case VALUE_ARRAY: {
        ValueArray* record = source->arr;
        destination->arr = record;
        if (record != nullptr) {
            if (Array_CopyOnWrite) {
                ++record->refcount;
                if (record->ownerToken == 0) record->ownerToken = Array_CurrentOwnerToken;
            }
            // The barrier is given the array's owner object, not the record, and runs whether or
            // not references are counted.
            GC_WriteBarrier(OwnerStack_Top(), record->owner);
        }
        break;
    }
    case VALUE_OBJECT:
        destination->obj = source->obj;
        if (source->obj != nullptr) GC_WriteBarrier(OwnerStack_Top(), source->obj);
        break;
    default:
        destination->v64 = source->v64;
        break;
    }
}

void VM_CopyValue(RValue* destination, const RValue* source) { RValue_CopyCounted(destination, source); }

RValue* RValue_Assign(RValue* destination, const RValue* source) {
    if (destination == source) return destination;

    // The new reference is taken before the old one is dropped, so that a
    // source reachable only through the old payload stays valid for the copy.
    RValue old = *destination;
    // old is a bitwise copy that takes no reference; it stands for the one the destination held.
    // Both kinds are noted now because the source may lie inside the payload being released.
    uint32_t oldKind = old.kind & VALUE_KIND_MASK;
    uint32_t newKind = source->kind & VALUE_KIND_MASK;

    destination->kind = source->kind;
    destination->flags = CopiedFlags(source);
    if (RValue_IsCountedKind(newKind)) {
        RValue_CopyCounted(destination, source);
    } else {
        destination->v64 = source->v64;
    }
    // For a string this may free the text and record, so nothing after this line may use old.str.
    ReleaseOld(&old);

    // Only dropping to undefined is reported to the collector; overwriting an array or struct
    // with, say, a real is not.
    if (newKind == VALUE_UNDEFINED) {
        if (oldKind == VALUE_ARRAY) {
            if (old.arr != nullptr) GC_NoteDroppedReference(old.arr->owner);
        } else if (oldKind == VALUE_OBJECT || oldKind == VALUE_ACCESSOR) {
            GC_NoteDroppedReference(old.obj);
        }
    }
    return destination;
}

RValue* RValue_Copy(RValue* destination, const RValue* source) { return RValue_Assign(destination, source); }

// The new number arrives by value, so the old payload can go first without the ordering care
// RValue_Assign takes. The same holds for the other typed assignments below.
void RValue_AssignReal(RValue* value, double real) {
    ReleaseOld(value);
    RValue_InitReal(value, real);
}

void RValue_AssignRealFromInt(RValue* value, int32_t number) {
    ReleaseOld(value);
    RValue_InitRealFromInt(value, number);
}

void RValue_AssignInt64(RValue* value, int64_t number) {
    ReleaseOld(value);
    RValue_InitInt64(value, number);
}

void RValue_AssignBool(RValue* value, bool flag) {
    ReleaseOld(value);
    RValue_InitBool(value, flag);
}

void RValue_AssignObject(RValue* value, ZQObjectBase* object) {
    ReleaseOld(value);
    RValue_InitObject(value, object);
    GC_WriteBarrier(OwnerStack_Top(), object);
}

// Numbers are cut to an integer id first, so 5.9 looks up 5. A struct's pointer is returned as it
// is and may be null.
ZQObjectBase* RValue_AsObject(const RValue* value) {
    int64_t id;
    switch (value->kind & VALUE_KIND_MASK) {
    case VALUE_OBJECT:
        return value->obj;
    case VALUE_REF: {
        uint32_t type = RValue_RefType(value);
        // References of other types also carry an index, but it must not be mistaken for an
        // instance id.
        if (type != REF_INSTANCE && type != REF_OBJECT) return nullptr;
        id = RValue_RefIndex(value);
        break;
    }
    case VALUE_REAL:
    case VALUE_BOOL:
        id = RealToInt64(value->real);
        break;
    case VALUE_INT32:
        id = value->v32;
        break;
    case VALUE_INT64:
        id = value->v64;
        break;
    default:
        return nullptr;
    }
    return g_instanceFinder != nullptr ? g_instanceFinder(id) : nullptr;
}

void RValue_SetInstanceFinder(InstanceFindFn finder) { g_instanceFinder = finder; }
InstanceFindFn RValue_InstanceFinder() { return g_instanceFinder; }

void ArgumentArray_Init(ArgumentArray* block, int32_t givenCount, int32_t declaredCount,
                        const RValue* const* sources) {
    if (givenCount < 0) givenCount = 0;
    if (declaredCount < 0) declaredCount = 0;
    int32_t count = givenCount > declaredCount ? givenCount : declaredCount;
    // The block is made empty first, so a failed allocation leaves a block that ArgumentArray_Free
    // walks zero times.
    block->count = 0;
    block->slots = nullptr;
    if (count == 0) return;

    // With 2 given and 3 declared arguments and 8-byte pointers, this is 3 * (8 + 16) = 72 bytes:
    // pointers at 0 to 23, values from 24. The third slot becomes undefined.
    size_t bytes = static_cast<size_t>(count) * (sizeof(RValue*) + sizeof(RValue));
    auto* slots = static_cast<RValue**>(MemoryManager_Alloc(bytes, __FILE__, __LINE__, false));
    if (slots == nullptr) return;
    auto* values = reinterpret_cast<RValue*>(slots + count);
    for (int32_t i = 0; i < count; ++i) {
        slots[i] = &values[i];
        if (i < givenCount) {
            RValue_CopyConstruct(&values[i], sources[i]);
        } else {
            values[i].v64 = 0;
            values[i].flags = 0;
            values[i].kind = VALUE_UNDEFINED;
        }
    }
    block->count = count;
    block->slots = slots;
}

void ArgumentArray_Free(ArgumentArray* block) {
    for (int32_t i = 0; i < block->count; ++i) {
        RValue* slot = block->slots[i];
        RValue_Free(slot);
        slot->v64 = 0;
        slot->flags = 0;
        slot->kind = VALUE_UNDEFINED;
    }
    MemoryManager_Free(block->slots);
    block->slots = nullptr;
    block->count = 0;
}

uint64_t RValue_Hash(const RValue* value) {
    switch (value->kind & VALUE_KIND_MASK) {
    case VALUE_STRING:
        return value->str != nullptr ? Crc32_String(value->str->text) : 0;
    case VALUE_UNDEFINED:
        return 1;
    case VALUE_INT32:
        // Only the low 4 bytes of an int32 payload are defined, so the number is sign-extended
        // instead of hashing v64. -1 therefore hashes like the int64 -1.
        return static_cast<uint64_t>(static_cast<int64_t>(value->v32));
    case VALUE_UNSET:
        Core_RaiseError("HASH argument is unset");
        return static_cast<uint64_t>(value->v64);
    default:
        return static_cast<uint64_t>(value->v64);
    }
}

// Differs from RValue_Hash for reals, which are truncated here (2.7 gives 2) but hashed there by
// their bit pattern. Different values can share a hash: undefined and the real 1 both give 1.
uint32_t RValue_Hash32(const RValue* value) {
    switch (value->kind & VALUE_KIND_MASK) {
    case VALUE_REAL:
        return static_cast<uint32_t>(RealToInt32(value->real));
    case VALUE_STRING:
        return value->str != nullptr ? Crc32_String(value->str->text) : 0;
    case VALUE_ARRAY:
        // Arrays hash by the address of their items, not by content, so two equal arrays with
        // separate storage normally differ.
        return value->arr != nullptr ? static_cast<uint32_t>(reinterpret_cast<uintptr_t>(value->arr->items)) : 0;
    case VALUE_UNDEFINED:
        return 1;
    case VALUE_UNSET:
        Core_RaiseError("HASH argument is unset");
        return static_cast<uint32_t>(value->v64);
    default:
        return static_cast<uint32_t>(value->v64);
    }
}

// The text still belongs to the string record; the caller must not free it or use it after the
// record's last reference is gone.
const char* RValue_GetStringOrEmpty(const RValue* value) {
    if (RValue_Kind(value) != VALUE_STRING || value->str == nullptr || value->str->text == nullptr) return "";
    return value->str->text;
}

uint64_t ReturnFirstArgument(uint64_t x) {
    return x;
}
