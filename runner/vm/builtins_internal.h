// The internal built-ins with reserved names ("@@...@@" and a few "$" names)
// that compiled code calls by registry index, and the array-literal helper.
// VM_RegisterInternalFunctions (builtin_families.h) registers them.
#pragma once

#include <cstdint>

#include "runner/core/rvalue.h"
#include "runner/vm/builtin_families.h"

struct ZQObjectBase;

// Number of rows VM_RegisterInternalFunctions adds.
extern const int32_t VM_InternalBuiltinCount;

// Makes result (released first) a new array of count elements: the element
// values follow as `const RValue*` arguments. Writes are owned by owner.
// Returns result.
RValue* VM_MakeArrayLiteral(RValue* result, ZQObjectBase* owner, int32_t count, ...);
