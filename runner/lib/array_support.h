// Helpers shared by the array built-ins: new result arrays, the owner token
// made an array's own for in-place writes, and followed references.
#pragma once

#include <cstdint>

#include "runner/core/rvalue.h"
#include "runner/core/value_array.h"
#include "runner/vm/function_registry.h"

// Makes result a new empty array stamped with the current owner token.
ValueArray* ArrayResult_New(RValue& result);

// Makes an array's own token current for in-place writes; the token before
// is restored on every exit.
class ArrayOwnerTokenScope {
public:
    explicit ArrayOwnerTokenScope(const ValueArray* record) : saved_(Array_CurrentOwnerToken) {
        Array_CurrentOwnerToken = record->ownerToken;
    }
    ~ArrayOwnerTokenScope() { Array_CurrentOwnerToken = saved_; }
    ArrayOwnerTokenScope(const ArrayOwnerTokenScope&) = delete;
    ArrayOwnerTokenScope& operator=(const ArrayOwnerTokenScope&) = delete;

private:
    int64_t saved_;
};

struct ArrayRange;
// The array argument 0 (mutable when asked) and the range of arguments 1
// and 2, with the bounds warning under name. Null when the call is to end
// with its initial result.
ValueArray* Array_ReadWithRange(int argc, RValue* args, bool mutableArray, const char* name, ArrayRange* range);

// The value a pointer-kind reference names, or the value itself.
RValue* Array_FollowReference(RValue* value);

// The built-ins of the second half of the family (callbacks, searches and
// sets), entered by Builtins_Array_Register at their places.
void F_ArrayCreateExt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ArrayEquals(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ArrayFindIndex(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ArrayGetIndex(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ArrayContains(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ArrayContainsExt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ArrayAny(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ArrayAll(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ArrayForeach(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ArrayReduce(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ArrayFilter(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ArrayFilterExt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ArrayMap(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ArrayMapExt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ArrayCopyWhile(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ArrayUnique(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ArrayUniqueExt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ArrayUnion(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ArrayIntersection(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
