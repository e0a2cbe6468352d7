// The order of the data structures' sort.
#include "runner/data/ds_sort.h"

#include "runner/core/value_ops.h"

namespace {

// A number for the sort's fixed order against strings that are not numbers.
bool IsNumberKind(const RValue* value) {
    const uint32_t kind = RValue_Kind(value);
    return kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL;
}

}  // namespace

int32_t Ds_SortOrder(const RValue* a, const RValue* b, int32_t direction, double precision) {
    const int32_t forward = RValue_Compare(a, b, precision, false);
    if (forward == -2) return 0;
    if (forward > 0 && RValue_Compare(b, a, precision, false) > 0) {
        if (IsNumberKind(a) == IsNumberKind(b)) return 0;
        return IsNumberKind(a) ? -1 : 1;
    }
    return forward * direction;
}
