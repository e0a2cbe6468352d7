// The offset and length convention shared by the array and string built-ins.
#include "runner/lib/array_range.h"

#include <cmath>

#include "runner/core/arguments.h"
#include "runner/core/log.h"
#include "runner/vm/vm_error.h"

// Turns a script's offset and signed count into a start, a step and a count that stay inside the
// array, so that callers can index without checks of their own. ArrayRange_Read fetches the two
// optional arguments, lets ArrayRange_Make do the arithmetic in doubles, and prints the warning
// when the offset is refused.
bool ArrayRange_Make(int32_t length, double offset, double count, ArrayBounds check, ArrayRange* range) {
    *range = ArrayRange{};
    const double L = length;
    if (std::isnan(offset)) return false;
    const bool checked = check == ArrayBounds::kEveryOffset || (check == ArrayBounds::kNonZeroOffset && offset != 0.0);
    // On an empty array kEveryOffset refuses offset 0 too, while kNonZeroOffset lets it through to
    // an empty range.
    if (checked && (offset < -L || offset >= L)) return false;
    if (length <= 0) return true;
    const double first = offset >= 0.0 ? std::fmin(offset, L - 1) : std::fmax(offset + L, 0.0);
    range->start = static_cast<int32_t>(first);
    double available;
    if (count >= 0.0) {
        range->step = 1;
        available = L - range->start;
    } else {
        range->step = -1;
        available = range->start + 1.0;
        count = -count;
    }
    // NaN visits nothing.
    if (!(count > 0.0)) return true;
    // Length 5, offset -2, count -10: start is 3, step -1 and 4 are available, so 3, 2, 1, 0 are
    // visited. Clamping before the cast keeps even an infinite count within int32_t.
    range->count = static_cast<int32_t>(std::fmin(count, available));
    return true;
}

bool ArrayRange_Read(const RValue* args, int32_t argc, int32_t offsetIndex, int32_t length, const char* name,
                     ArrayBounds check, bool toDebugConsole, ArrayRange* range) {
    const double offset = argc > offsetIndex ? Arg_GetReal(args, argc, offsetIndex) : 0.0;
    const double count = argc > offsetIndex + 1 ? Arg_GetReal(args, argc, offsetIndex + 1) : static_cast<double>(length);
    if (ArrayRange_Make(length, offset, count, check, range)) return true;
    *range = ArrayRange{};
    if (toDebugConsole) {
        Core_DebugPrintf("%s :: index is not within the array bounds.\n", name);
    } else {
        VM_Warning("%s :: index is not within the array bounds.\n", name);
    }
    return false;
}
