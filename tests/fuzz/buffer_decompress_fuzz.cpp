// Fuzz target for buffer_decompress input: the bytes, as a buffer's used
// range, are inflated as one zlib stream through IBuffer::Decompress. What
// inflates is compressed again and must inflate back to the same bytes. The
// first byte picks the buffer kind; the rest is the stream.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "runner/core/log.h"
#include "runner/core/memory_manager.h"
#include "runner/data/buffer.h"

namespace {

void Quiet(const char*) {}

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

// Inflated output up to this size is compressed again for the round trip;
// a zlib stream inflates to at most about a thousand times its length.
constexpr int32_t kRoundTripBytes = 1 << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (Core_SetPrintHooks(Quiet, Quiet), true);
    (void)quiet;
    if (size < 1 || size > 1 << 16) return 0;
    const uint32_t kind = data[0] % 5;
    const auto length = static_cast<int32_t>(size - 1);
    Buffer_Standard buffer(length, kind == buffer_fast ? buffer_fixed : kind, 1);
    if (length > 0) std::memcpy(buffer.data, data + 1, static_cast<size_t>(length));
    buffer.usedSize = buffer.size;
    int32_t count = -1;
    uint8_t* block = buffer.Decompress(&count);
    if (block == nullptr) {
        Check(count == 0);
        return 0;
    }
    Check(count >= 0);
    if (count > 0 && count <= kRoundTripBytes) {
        Buffer_Standard inflated(block, count, buffer_grow, 1, false);
        inflated.usedSize = inflated.size;
        int32_t packedCount = 0;
        uint8_t* packed = inflated.Compress(0, -1, &packedCount);
        Check(packed != nullptr);
        Buffer_Standard again(packed, packedCount, buffer_fixed, 1, true);
        again.usedSize = again.size;
        int32_t backCount = 0;
        uint8_t* back = again.Decompress(&backCount);
        Check(back != nullptr && backCount == count && std::memcmp(back, block, static_cast<size_t>(count)) == 0);
        MemoryManager_Free(back);
    }
    MemoryManager_Free(block);
    return 0;
}
