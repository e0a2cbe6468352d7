// The raw "kern" table walker over outside bytes: every pair it answers
// lies inside the table, and the walk is linear in the table's size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "runner/gfx/text/font_kern.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<FontKernTablePair> pairs;
    FontKern_ReadPairs(data, size, &pairs);
    // Each pair is six bytes of the table.
    if (pairs.size() > size / 6) std::abort();
    return 0;
}
