// Fuzz target for typed access to buffers holding outside bytes. The input is
// a header (kind, alignment, content length), the content, which is copied in
// as a file load would place it, and then a run of 4-byte operations (code,
// data type, 16-bit offset) of reads, peeks, seeks, raw streams, writes and
// resizes. After each operation the buffer's invariants are checked. Writes
// stop once a grow buffer has passed a megabyte, so that an input's cost stays
// bounded by its length.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "runner/core/gc.h"
#include "runner/core/log.h"
#include "runner/core/memory_manager.h"
#include "runner/core/shared_string.h"
#include "runner/data/buffer.h"
#include "runner/data/value_buffer.h"

namespace {

void DropLog(LogLevel, const char*, const char*, void*) {}

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

void CheckInvariants(const IBuffer& buffer) {
    Check(buffer.usedSize <= buffer.size);
    Check(buffer.alignmentPhase < buffer.alignment);
    Check(buffer.size == 0 || buffer.data != nullptr);
    if (buffer.rawBlock) Check(buffer.data + buffer.size <= buffer.rawBlock + buffer.allocatedSize);
}

// A grow buffer doubles whenever a write lands past its end, so a few dozen
// seek-to-end-and-write pairs would reach the 2 GiB the buffer allows; past
// this size the run does no more writes (each doubling is the same code).
constexpr uint32_t kMaxGrownBytes = 1u << 20;

bool MayGrow(uint8_t code) {
    const int op = code % 12;
    return op == 5 || op == 6 || op == 7 || op == 9 || op == 11;
}

void RunOperation(IBuffer& buffer, uint8_t code, int32_t type, int32_t offset, const uint8_t* content,
                  int32_t contentLength) {
    RValue value;
    value.flags = 0;
    RValue_InitUndefined(&value);
    uint8_t scratch[256];
    switch (code % 12) {
        case 0:
            buffer.Read(type, &value);
            break;
        case 1:
            buffer.Peek(offset, type, &value);
            break;
        case 2:
            buffer.Seek(type % 4, offset);
            break;
        case 3:
            buffer.ReadRaw(scratch, 1, offset & 0xFF);
            break;
        case 4:
            MemoryManager_Free(buffer.ReadString());
            break;
        case 5:
            RValue_InitReal(&value, offset * 1.5);
            buffer.Write(type, &value);
            break;
        case 6:
            RValue_InitInt64(&value, int64_t{offset} << 20);
            buffer.Poke(offset, type, &value);
            break;
        case 7:
            buffer.WriteRaw(content, 1, std::min(offset & 0xFF, contentLength));
            break;
        case 8:
            buffer.Resize(offset & 0x3FF);
            break;
        case 9:
            buffer.WriteArray(type, content, contentLength);
            break;
        case 10:
            RValue_ReadFromBuffer(&value, &buffer);
            break;
        default:
            Value_SetString(&value, "text");
            buffer.Write(type, &value);
            break;
    }
    RValue_Free(&value);
    CheckInvariants(buffer);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (Log_SetSink(&DropLog, nullptr), true);
    (void)quiet;
    if (size < 3 || size > 1 << 16) return 0;
    const uint32_t kind = data[0] % 5;
    const int32_t alignment = 1 << (data[1] % 11);
    const int32_t contentLength = static_cast<int32_t>(std::min<size_t>(data[2], size - 3));
    const uint8_t* content = data + 3;
    IBuffer* buffer = kind == buffer_fast ? static_cast<IBuffer*>(new Buffer_Fast(contentLength, kind, alignment))
                                          : new Buffer_Standard(contentLength, kind, alignment);
    Buffer_CopyFromMemory(buffer, content, contentLength, 0, -1, 0, true, false, false);
    CheckInvariants(*buffer);
    for (size_t at = 3 + static_cast<size_t>(contentLength); at + 4 <= size; at += 4) {
        const auto offset = static_cast<int16_t>(data[at + 2] | data[at + 3] << 8);
        if (buffer->size > kMaxGrownBytes && MayGrow(data[at])) continue;
        RunOperation(*buffer, data[at], data[at + 1] % 16, offset, content, contentLength);
    }
    delete buffer;
    GC_CollectAll();
    Nursery_Reset();
    return 0;
}
