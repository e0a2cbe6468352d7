// What the accessor properties of the sequence and curve structs share: the
// object behind self, the index argument, and the answers of scalar getters.
// A getter receives the element index (ARRAY_NO_INDEX for a whole read); a
// setter the value and the index.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "runner/core/object.h"
#include "runner/core/rvalue.h"
#include "runner/core/shared_string.h"
#include "runner/core/value_array.h"
#include "runner/vm/vm_error.h"

struct CInstance;

template <typename T>
T* Accessor_Self(CInstance* self) {
    return static_cast<T*>(reinterpret_cast<ZQObjectBase*>(self));
}

inline int64_t Accessor_IndexOf(const RValue* index) { return RValue_AsInt64(index); }
inline bool Accessor_HasIndex(int64_t index) { return index != int64_t(ARRAY_NO_INDEX); }

// Scalar properties refuse an index; true after raising.
inline bool Accessor_RefuseIndex(const RValue* index) {
    if (!Accessor_HasIndex(Accessor_IndexOf(index))) return false;
    VM_RaiseError("trying to index a property which is not an array");
    return true;
}

inline RValue* Accessor_AnswerReal(RValue* result, double value) {
    RValue_Free(result);
    RValue_InitReal(result, value);
    return result;
}

// A copy of the text; "" for none.
inline RValue* Accessor_AnswerText(RValue* result, const std::optional<std::string>& text) {
    RValue_Free(result);
    Value_SetString(result, text ? text->c_str() : "");
    return result;
}
