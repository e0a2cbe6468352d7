// Fuzz target for the value reader: the input is the content of a buffer (as
// a saved game or a script buffer would hold it) read as a run of values in
// a fixed, a wrap and an aligned grow buffer.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "runner/core/gc.h"
#include "runner/core/log.h"
#include "runner/data/buffer.h"
#include "runner/data/value_buffer.h"

namespace {

void DropLog(LogLevel, const char*, const char*, void*) {}

void ReadValues(const uint8_t* data, size_t size, uint32_t kind, int32_t alignment) {
    // An exact-size heap copy, so that a read past the end is seen.
    std::vector<uint8_t> bytes(data, data + size);
    Buffer_Standard buffer(bytes.data(), static_cast<int32_t>(size), kind, alignment, false);
    buffer.usedSize = buffer.size;
    // A wrap buffer never runs out, so the number of values is bounded.
    for (int i = 0; i < 16; ++i) {
        RValue value;
        value.flags = 0;
        RValue_InitUndefined(&value);
        const bool ok = RValue_ReadFromBuffer(&value, &buffer);
        if (!ok && RValue_Kind(&value) != VALUE_UNDEFINED) __builtin_trap();
        RValue_Free(&value);
        if (!ok || buffer.position >= buffer.size) break;
    }
    GC_CollectAll();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (Log_SetSink(&DropLog, nullptr), true);
    (void)quiet;
    if (size > 1 << 20) return 0;
    ReadValues(data, size, buffer_fixed, 1);
    ReadValues(data, size, buffer_wrap, 1);
    ReadValues(data, size, buffer_grow, 4);
    return 0;
}
