// zlib compression of a buffer's used range and inflation of its used bytes
// into new blocks. Inflation grows its output linearly and never past the
// inflate limit, so a small hostile stream cannot take all memory.
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <vector>

#include "runner/core/log.h"
#include "runner/core/memory_manager.h"
#include "runner/data/buffer.h"

namespace {

std::atomic<uint32_t> g_inflateLimit{BUFFER_MAX_SIZE};

// The output of an inflation, kept as a run of pieces of one size so that
// each growth adds a piece without copying what came before.
class InflateOutput {
public:
    InflateOutput(uint32_t step, uint32_t limit) : step_(step), limit_(limit) {}
    InflateOutput(const InflateOutput&) = delete;
    InflateOutput& operator=(const InflateOutput&) = delete;
    ~InflateOutput() {
        for (uint8_t* piece : pieces_) MemoryManager_Free(piece);
    }

    // Room for more output: the next piece, at most up to the limit; false
    // at the limit or when memory runs out.
    bool Grow(z_stream* stream) {
        const uint64_t capacity = uint64_t{step_} * pieces_.size();
        if (capacity >= limit_) return false;
        const uint32_t bytes = static_cast<uint32_t>(std::min<uint64_t>(step_, limit_ - capacity));
        auto* piece = static_cast<uint8_t*>(MemoryManager_Alloc(bytes, __FILE__, __LINE__, false));
        if (!piece) return false;
        pieces_.push_back(piece);
        stream->next_out = piece;
        stream->avail_out = bytes;
        return true;
    }

    // The produced bytes in one new tracked block (at least one byte long).
    uint8_t* Join(uint32_t produced) const {
        auto* block = static_cast<uint8_t*>(MemoryManager_Alloc(std::max(produced, 1u), __FILE__, __LINE__, false));
        if (!block) return nullptr;
        uint32_t at = 0;
        for (uint8_t* piece : pieces_) {
            const uint32_t n = std::min(step_, produced - at);
            if (n == 0) break;
            std::copy(piece, piece + n, block + at);
            at += n;
        }
        return block;
    }

private:
    uint32_t step_;
    uint32_t limit_;
    std::vector<uint8_t*> pieces_;
};

}  // namespace

uint32_t Buffer_SetInflateLimit(uint32_t bytes) { return g_inflateLimit.exchange(std::min(bytes, BUFFER_MAX_SIZE)); }

uint8_t* IBuffer::Compress(int32_t offset, int32_t length, int32_t* outCount) {
    if (outCount) *outCount = 0;
    uint32_t start = 0;
    uint32_t count = 0;
    if (!UsedRange(offset, length, &start, &count)) return nullptr;
    uLongf bound = static_cast<uLongf>(count) + count / 100 + 12;
    auto* block = static_cast<uint8_t*>(MemoryManager_Alloc(bound, __FILE__, __LINE__, false));
    if (!block) return nullptr;
    if (compress2(block, &bound, data + start, count, Z_DEFAULT_COMPRESSION) != Z_OK || bound > BUFFER_MAX_SIZE) {
        MemoryManager_Free(block);
        return nullptr;
    }
    auto* fitted = static_cast<uint8_t*>(MemoryManager_Realloc(block, bound, __FILE__, __LINE__, false));
    if (fitted) block = fitted;
    if (outCount) *outCount = static_cast<int32_t>(bound);
    return block;
}

uint8_t* IBuffer::Decompress(int32_t* outCount) {
    if (outCount) *outCount = 0;
    if (!data || usedSize == 0) return nullptr;
    z_stream stream{};
    const int init = inflateInit(&stream);
    if (init != Z_OK) {
        Core_OutputPrintf("inflateInit failed with error:%d\n", init);
        return nullptr;
    }
    stream.next_in = data;
    stream.avail_in = usedSize;
    const uint32_t step = static_cast<uint32_t>(std::min<uint64_t>(std::max<uint64_t>(8192, 2ull * usedSize), BUFFER_MAX_SIZE));
    InflateOutput output(step, g_inflateLimit.load(std::memory_order_relaxed));
    int result = Z_OK;
    const char* message = nullptr;
    while (result == Z_OK) {
        if (stream.avail_out == 0 && !output.Grow(&stream)) {
            // Full at the limit: the stream may still end without another
            // byte; one spare byte tells. Anything more fails as a corrupt
            // stream does.
            uint8_t spare = 0;
            stream.next_out = &spare;
            stream.avail_out = 1;
            result = inflate(&stream, Z_NO_FLUSH);
            if (result == Z_STREAM_END && stream.avail_out == 1) break;
            result = Z_MEM_ERROR;
            message = "output larger than the buffer limit";
            break;
        }
        result = inflate(&stream, Z_NO_FLUSH);
        message = stream.msg;
    }
    const uint32_t produced = static_cast<uint32_t>(stream.total_out);
    inflateEnd(&stream);
    if (result != Z_STREAM_END) {
        Core_OutputPrintf("inflate failed with error:%d %s\n", result, message ? message : "");
        return nullptr;
    }
    uint8_t* block = output.Join(produced);
    if (block && outCount) *outCount = static_cast<int32_t>(produced);
    return block;
}
