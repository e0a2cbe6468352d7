// Fuzz target for the check of a library file the loader refused: the input
// is the file's bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "runner/extension/library_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text = DLL_InspectBytes(size, [&](uint64_t offset, size_t length, uint8_t* out) {
        if (offset > size || length > size - offset) return false;
        std::memcpy(out, data + offset, length);
        return true;
    });
    volatile size_t sink = text.size();
    (void)sink;
    return 0;
}
