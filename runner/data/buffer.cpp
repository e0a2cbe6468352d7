// Buffer life, geometry and byte streams: construction, the position rules
// (alignment, wrap, seek), growth and resize, raw reads and writes, copies
// from plain memory, and the half-precision and data-type helpers.
#include "runner/data/buffer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "runner/core/memory_manager.h"
#include "runner/data/buffer_internal.h"

namespace {

using buffer_detail::WrapOffset;

// Keeps a block of bytes with a current position and implements the ways to move, fill, read and
// resize it. Raw reads and writes start at the position and advance it; the buffer's kind decides
// whether reaching the end grows the block, continues at 0 or clips the transfer. In a wrapping
// buffer alignmentPhase remembers the completed turns modulo the alignment, so that alignment
// follows the endless stream and not the offset in the block. usedSize is the furthest end written
// so far and never exceeds size. Resize replaces the block, so pointers into data are invalid
// after any call that may grow. The copy functions take explicit offsets instead of the position,
// and the half-precision helpers work on bare numbers.
std::atomic<bool> g_zeroOnFree{false};

// The smallest power of two not below the request, 1 to 1024.
uint32_t RoundAlignment(int32_t requested) {
    // The comparison is made in 64 signed bits, so a zero or negative request stops at 1. A
    // request of 5 gives 8, and 3000 stops at 1024.
    uint32_t a = 1;
    while (a < BUFFER_MAX_ALIGNMENT && static_cast<int64_t>(a) < requested) a <<= 1;
    return a;
}

// Moves a pointer up to the next multiple of a power of two: 0x1003 with alignment 16 becomes
// 0x1010. It advances by at most alignment - 1 bytes, which is why allocations here add alignment
// to the wanted size.
uint8_t* AlignUp(uint8_t* p, uint32_t alignment) {
    const uintptr_t v = reinterpret_cast<uintptr_t>(p);
    return reinterpret_cast<uint8_t*>((v + alignment - 1) & ~static_cast<uintptr_t>(alignment - 1));
}

uint32_t ClampToU32(uint64_t v) { return v > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(v); }

// (turns * size) mod alignment without overflow; alignment is a power of two.
uint32_t PhaseAdvance(uint64_t turns, uint32_t size, uint32_t alignment) {
    const uint64_t mask = alignment - 1;
    // Only the low bits of each factor affect the low bits of the product, and masking first keeps
    // it small. For 3 turns of size 10 with alignment 8, (3 * 2) & 7 is 6, the same as 30 mod 8.
    return static_cast<uint32_t>(((turns & mask) * (size & mask)) & mask);
}

}  // namespace

// An empty growable buffer without a block. The other constructors start from this state, so each
// field is valid even if their allocation fails.
IBuffer::IBuffer()
    : rawBlock(nullptr),
      allocatedSize(0),
      data(nullptr),
      size(0),
      alignment(1),
      kind(buffer_grow),
      position(0),
      usedSize(0),
      alignmentPhase(0),
      scratch{},
      ownsMemory(true),
      inUseCount(0) {
    // The destructor releases scratch, so it must hold a proper value from the start.
    RValue_InitUndefined(&scratch);
}

// Allocates the block itself. A negative size counts as 0, and a failed allocation leaves size 0
// and null data while kind and alignment are still set.
IBuffer::IBuffer(int32_t requestedSize, uint32_t bufferKind, int32_t requestedAlignment) : IBuffer() {
    kind = bufferKind;
    alignment = RoundAlignment(requestedAlignment);
    const uint32_t wanted = requestedSize > 0 ? static_cast<uint32_t>(requestedSize) : 0;
    const size_t bytes = static_cast<size_t>(wanted) + alignment;
    auto* block = static_cast<uint8_t*>(MemoryManager_Alloc(bytes, __FILE__, __LINE__, true));
    if (!block) return;
    rawBlock = block;
    allocatedSize = static_cast<uint32_t>(bytes);
    data = AlignUp(block, alignment);
    size = wanted;
}

// Uses memory supplied by the caller, without copying it and without moving data to an aligned
// address. With owns false the destructor leaves the block alone, so the memory must outlive the
// buffer or its next Resize.
IBuffer::IBuffer(void* memory, int32_t memorySize, uint32_t bufferKind, int32_t requestedAlignment, bool owns)
    : IBuffer() {
    kind = bufferKind;
    alignment = RoundAlignment(requestedAlignment);
    rawBlock = static_cast<uint8_t*>(memory);
    data = rawBlock;
    size = memory && memorySize > 0 ? static_cast<uint32_t>(memorySize) : 0;
    allocatedSize = size + alignment;
    ownsMemory = owns;
}

// The flag is read when a buffer is destroyed, so it also applies to buffers that already exist.
// Relaxed order is enough because no other data depends on it.
void Buffer_SetZeroOnFree(bool zero) { g_zeroOnFree.store(zero, std::memory_order_relaxed); }

IBuffer::~IBuffer() {
    RValue_Free(&scratch);
    if (ownsMemory && rawBlock) {
        if (g_zeroOnFree.load(std::memory_order_relaxed)) {
            // The whole allocation; a block handed over from outside is known
            // only as far as its data reaches.
            const size_t tracked = MemoryManager_BlockSize(rawBlock);
            std::memset(rawBlock, 0, tracked != 0 ? tracked : static_cast<size_t>(data - rawBlock) + size);
        }
        MemoryManager_Free(rawBlock);
    }
    rawBlock = nullptr;
    data = nullptr;
    allocatedSize = 0;
    size = 0;
}

Buffer_Standard::~Buffer_Standard() = default;
Buffer_Fast::~Buffer_Fast() = default;

// Aligns the position in the endless stream: the phase is added before rounding and removed
// afterwards. With size 10, alignment 4 and one turn done, the phase is 2; position 1 stands for
// stream offset 11, which rounds to 12, so the position becomes 2. The result can lie at or past
// the end, and wrapping it is a separate step.
void IBuffer::AlignPosition() {
    const uint64_t a = alignment;
    const uint64_t aligned =
        ((static_cast<uint64_t>(position) + alignmentPhase + a - 1) & ~(a - 1)) - alignmentPhase;
    position = ClampToU32(aligned);
}

// Brings the position back below size and adds the skipped turns to the phase. The division relies
// on Wraps() being false for a buffer of size 0.
void IBuffer::WrapPosition() {
    if (!Wraps() || position < size) return;
    const uint64_t turns = position / size;
    position = static_cast<uint32_t>(position - turns * size);
    alignmentPhase = (alignmentPhase + PhaseAdvance(turns, size, alignment)) & (alignment - 1);
}

// Only ever raises the value. An end beyond the block counts as size.
void IBuffer::RaiseUsedSize(uint64_t end) {
    const uint32_t clamped = static_cast<uint32_t>(std::min<uint64_t>(end, size));
    if (clamped > usedSize) usedSize = clamped;
}

// Doubles the size until end fits, starting at 4 for an empty buffer: size 10 and end 35 go
// through 20 to 40. It does not look at the kind, so callers decide whether the buffer may grow.
// False means too large or no memory, with the old block kept.
bool IBuffer::GrowToHold(uint64_t end) {
    if (end <= size) return true;
    if (end > BUFFER_MAX_SIZE) return false;
    uint64_t newSize = size ? size : 4;
    while (newSize < end) newSize = std::min<uint64_t>(newSize * 2, BUFFER_MAX_SIZE);
    Resize(static_cast<int32_t>(newSize));
    return size >= end;
}

// Without wrapping the caller must have made sure that count bytes fit after the position; with
// wrapping the position must not be past size. Size 8, position 6 and count 5 store 2 bytes at the
// end and 3 at the start, leaving the position at 3. A count above size overwrites earlier bytes
// of the same write.
void IBuffer::StoreAtPosition(const uint8_t* bytes, uint32_t count) {
    if (!Wraps()) {
        std::memcpy(data + position, bytes, count);
        position += count;
        RaiseUsedSize(position);
        return;
    }
    // Every stored piece raises the used size to its end, so that bytes
    // written up to the end of a wrap buffer count as used even when the
    // position has already wrapped past them.
    while (count > 0) {
        const uint32_t piece = std::min(count, size - position);
        std::memcpy(data + position, bytes, piece);
        position += piece;
        bytes += piece;
        count -= piece;
        RaiseUsedSize(position);
        if (position >= size) WrapPosition();
    }
}

// The reading counterpart of StoreAtPosition, with the same preconditions. A count above size
// delivers the same bytes again on each turn.
void IBuffer::TakeFromPosition(uint8_t* bytes, uint32_t count) {
    if (!Wraps()) {
        std::memcpy(bytes, data + position, count);
        position += count;
        return;
    }
    while (count > 0) {
        const uint32_t piece = std::min(count, size - position);
        std::memcpy(bytes, data + position, piece);
        position += piece;
        bytes += piece;
        count -= piece;
        if (position >= size) WrapPosition();
    }
}

// Base 0 counts from the start, 1 from the current position and 2 backwards from the end; another
// base only reports the position. Absolute seeks clear the phase, since they begin a new stream.
int32_t IBuffer::Seek(int32_t base, int32_t offset) {
    switch (base) {
        case 0:
            alignmentPhase = 0;
            position = static_cast<uint32_t>(std::max(offset, 0));
            break;
        case 1: {
            int64_t p = static_cast<int64_t>(position) + offset;
            if (Wraps()) {
                const uint32_t mask = alignment - 1;
                if (p < 0) {
                    // Rounds up to the number of turns that makes p non-negative. With size 10 and
                    // p = -3, one turn gives 7; with alignment 4 the phase goes from 0 to 2, and 7
                    // + 2 has the same remainder modulo 4 as -3.
                    const uint64_t turns = (static_cast<uint64_t>(-p) + size - 1) / size;
                    p += static_cast<int64_t>(turns * size);
                    alignmentPhase = (alignmentPhase + alignment - PhaseAdvance(turns, size, alignment)) & mask;
                } else if (p >= size) {
                    const uint64_t turns = static_cast<uint64_t>(p) / size;
                    p -= static_cast<int64_t>(turns * size);
                    alignmentPhase = (alignmentPhase + PhaseAdvance(turns, size, alignment)) & mask;
                }
            }
            // Positions past the end are allowed, but not past what an
            // int32 result can report.
            position = static_cast<uint32_t>(std::clamp<int64_t>(p, 0, BUFFER_MAX_SIZE));
            break;
        }
        case 2:
            alignmentPhase = 0;
            // The offset is the distance back from the end: size 100 and offset 10 give 90.
            // Negative offsets give the end itself, and distances beyond size give 0.
            position = size - std::min(static_cast<uint32_t>(std::max(offset, 0)), size);
            break;
        default:
            break;
    }
    return static_cast<int32_t>(std::min<uint32_t>(position, BUFFER_MAX_SIZE));
}

// Moves the content to a new block of the given size. The old block is released only after the
// copy, so a failed allocation leaves the buffer as it was, and callers detect that by checking
// size afterwards.
void IBuffer::Resize(int32_t newSize) {
    if (newSize < 0) return;
    const size_t bytes = static_cast<size_t>(newSize) + alignment;
    auto* block = static_cast<uint8_t*>(MemoryManager_Alloc(bytes, __FILE__, __LINE__, true));
    if (!block) return;
    uint8_t* aligned = AlignUp(block, alignment);
    const uint32_t keep = std::min(size, static_cast<uint32_t>(newSize));
    if (keep > 0 && data) std::memcpy(aligned, data, keep);
    // Memory that belongs to someone else is left to its owner; from here on the buffer owns its
    // new block.
    if (ownsMemory && rawBlock) MemoryManager_Free(rawBlock);
    rawBlock = block;
    data = aligned;
    allocatedSize = static_cast<uint32_t>(bytes);
    size = static_cast<uint32_t>(newSize);
    ownsMemory = true;
    // A position that no longer lies inside the block restarts at 0. A write that grows the buffer
    // to hold at least one byte past the position keeps its position.
    if (position >= size) {
        position = 0;
        alignmentPhase = 0;
    }
    // Bytes before the position count as used, within the new size: used size 3 and position 5
    // become 5 after growing to 20.
    usedSize = std::min(std::max(usedSize, position), size);
}

// Writes all bytes or none, and reports a status code instead of a byte count. Only buffer_u8 is
// accepted. A wrapping buffer does not wrap here: data that would cross its end gives
// BUFFER_NO_ROOM.
int32_t IBuffer::WriteArray(int32_t type, const uint8_t* source, int32_t count) {
    if (type != buffer_u8) return BUFFER_WRONG_TYPE;
    if (count < 0 || (count > 0 && !source)) return BUFFER_ERROR;
    const uint64_t end = static_cast<uint64_t>(position) + static_cast<uint32_t>(count);
    if (end > size) {
        if (kind != buffer_grow) return BUFFER_NO_ROOM;
        if (end > BUFFER_MAX_SIZE) return BUFFER_ERROR;
        // At least doubles the block, so that a series of small appends does not reallocate each
        // time; end wins when it is larger than that.
        Resize(static_cast<int32_t>(std::max<uint64_t>(std::min<uint64_t>(2ull * size, BUFFER_MAX_SIZE), end)));
        if (size < end) return BUFFER_ERROR;
    }
    if (count > 0) std::memcpy(data + position, source, static_cast<size_t>(count));
    position = static_cast<uint32_t>(end);
    RaiseUsedSize(position);
    return BUFFER_OK;
}

// Gives the number of bytes written. A growing buffer takes all of them or none, a wrapping one
// takes all and continues at 0, and the other kinds clip: size 10, position 8 and 5 bytes write 2.
int32_t IBuffer::WriteRaw(const void* source, int32_t elementSize, int32_t count) {
    if (!source) return 0;
    const int64_t n = static_cast<int64_t>(elementSize) * count;
    if (n <= 0) {
        // An empty write still marks everything before the position as used.
        RaiseUsedSize(position);
        return 0;
    }
    if (n > BUFFER_MAX_SIZE) return 0;
    const auto* bytes = static_cast<const uint8_t*>(source);
    if (kind == buffer_grow) {
        const uint64_t end = static_cast<uint64_t>(position) + static_cast<uint64_t>(n);
        if (end > size) {
            if (end > BUFFER_MAX_SIZE) return 0;
            // Grows to exactly the needed end, unlike GrowToHold and WriteArray, which leave spare
            // room.
            Resize(static_cast<int32_t>(end));
            if (size < end) return 0;
        }
    } else if (Wraps()) {
        WrapPosition();
        StoreAtPosition(bytes, static_cast<uint32_t>(n));
        return static_cast<int32_t>(n);
    } else {
        if (size == 0 || position >= size) return 0;
    }
    const uint32_t written = static_cast<uint32_t>(std::min<int64_t>(n, size - position));
    std::memcpy(data + position, bytes, written);
    position += written;
    RaiseUsedSize(position);
    return static_cast<int32_t>(written);
}

// Gives the number of bytes read, limited by size and not by usedSize, so a read can return bytes
// that were never written. A wrapping buffer delivers the full count.
int32_t IBuffer::ReadRaw(void* destination, int32_t elementSize, int32_t count) {
    const int64_t n = static_cast<int64_t>(elementSize) * count;
    if (!destination || n <= 0 || n > BUFFER_MAX_SIZE) return 0;
    auto* bytes = static_cast<uint8_t*>(destination);
    if (Wraps()) {
        WrapPosition();
        TakeFromPosition(bytes, static_cast<uint32_t>(n));
        return static_cast<int32_t>(n);
    }
    if (position >= size) return 0;
    const uint32_t read = static_cast<uint32_t>(std::min<int64_t>(n, size - position));
    std::memcpy(bytes, data + position, read);
    position += read;
    return static_cast<int32_t>(read);
}

namespace {

// Copies count bytes from source[sourceOffset] to destination[destinationOffset],
// continuing at 0 on either side when it reaches its end (the callers have
// clipped the count of a side that does not wrap). Raises the used size of
// owner, when given, at the end of each piece. Gives the offset after the
// last byte, modulo the destination length when it wraps.
uint32_t CopyInPieces(uint8_t* destination, uint32_t destinationLength, uint32_t destinationOffset,
                      const uint8_t* source, uint32_t sourceLength, uint32_t sourceOffset, uint32_t count,
                      bool destinationWraps, IBuffer* owner) {
    while (count > 0) {
        // Each piece stops at the nearer of the two ends. With destination length 8 at offset 6,
        // source length 5 at offset 3 and count 6, the pieces are 2 and 4 bytes, and the result is
        // 4.
        const uint32_t piece =
            std::min({count, destinationLength - destinationOffset, sourceLength - sourceOffset});
        // The ranges of a piece may overlap when both sides lie in the same memory.
        std::memmove(destination + destinationOffset, source + sourceOffset, piece);
        destinationOffset += piece;
        sourceOffset += piece;
        count -= piece;
        if (owner && destinationOffset > owner->usedSize) owner->usedSize = destinationOffset;
        if (destinationOffset >= destinationLength && destinationWraps) destinationOffset = 0;
        if (sourceOffset >= sourceLength) sourceOffset = 0;
    }
    return destinationOffset;
}

}  // namespace

// Gives the destination offset after the last byte, or -1 when the copy is refused. A negative
// count means the whole source length. The buffer's position takes no part in the copy, though a
// Resize on the way can reset it.
int32_t Buffer_CopyFromMemory(IBuffer* buffer, const void* source, int32_t sourceLength, int32_t sourceOffset,
                              int32_t count, int32_t destinationOffset, bool allowGrowth, bool destinationWraps,
                              bool sourceWraps) {
    if (!buffer || !source || sourceLength <= 0 || sourceOffset >= sourceLength) return -1;
    const auto srcLength = static_cast<uint32_t>(sourceLength);
    int64_t n = count < 0 ? sourceLength : count;
    uint32_t srcOffset;
    if (sourceWraps) {
        srcOffset = WrapOffset(sourceOffset, srcLength);
    } else {
        // Without wrapping a negative offset starts at 0, and the count is cut at the end of the
        // source.
        srcOffset = static_cast<uint32_t>(std::clamp(sourceOffset, 0, sourceLength - 1));
        n = std::min<int64_t>(n, srcLength - srcOffset);
    }
    uint32_t dstOffset;
    bool wraps = false;
    // Growth takes precedence over destinationWraps: a growable buffer is extended to hold the
    // copy and nothing wraps.
    if (allowGrowth && buffer->kind == buffer_grow) {
        dstOffset = static_cast<uint32_t>(std::max(destinationOffset, 0));
        const uint64_t end = static_cast<uint64_t>(dstOffset) + static_cast<uint64_t>(n);
        if (end > buffer->size) {
            if (end > BUFFER_MAX_SIZE) return -1;
            // Resize may free the old block, so source must not point into it when this branch can
            // run.
            buffer->Resize(static_cast<int32_t>(end));
            if (buffer->size < end) return -1;
        }
    } else {
        if (buffer->size == 0 || !buffer->data) return -1;
        if (destinationWraps) {
            dstOffset = WrapOffset(destinationOffset, buffer->size);
            wraps = true;
        } else {
            const int32_t start = std::max(destinationOffset, 0);
            if (static_cast<uint32_t>(start) >= buffer->size) return -1;
            dstOffset = static_cast<uint32_t>(start);
            n = std::min<int64_t>(n, buffer->size - dstOffset);
        }
    }
    const uint32_t end = CopyInPieces(buffer->data, buffer->size, dstOffset, static_cast<const uint8_t*>(source),
                                      srcLength, srcOffset, static_cast<uint32_t>(n), wraps, buffer);
    return static_cast<int32_t>(end);
}

// The same copy between two plain blocks, with no used size to raise. A source offset past the end
// is moved to the last byte when the source does not wrap, where Buffer_CopyFromMemory gives -1.
int32_t Buffer_CopyMemoryWrapped(void* destination, int32_t destinationLength, const void* source,
                                 int32_t sourceLength, int32_t sourceOffset, int32_t count,
                                 int32_t destinationOffset, bool destinationWraps, bool sourceWraps) {
    if (!destination || !source || destinationLength <= 0 || sourceLength <= 0) return -1;
    const auto srcLength = static_cast<uint32_t>(sourceLength);
    const auto dstLength = static_cast<uint32_t>(destinationLength);
    int64_t n = count < 0 ? sourceLength : count;
    uint32_t srcOffset;
    if (sourceWraps) {
        srcOffset = WrapOffset(sourceOffset, srcLength);
    } else {
        srcOffset = static_cast<uint32_t>(std::clamp(sourceOffset, 0, sourceLength - 1));
        n = std::min<int64_t>(n, srcLength - srcOffset);
    }
    uint32_t dstOffset;
    if (destinationWraps) {
        dstOffset = WrapOffset(destinationOffset, dstLength);
    } else {
        const int32_t start = std::max(destinationOffset, 0);
        if (start >= destinationLength) return -1;
        dstOffset = static_cast<uint32_t>(start);
        n = std::min<int64_t>(n, dstLength - dstOffset);
    }
    return static_cast<int32_t>(CopyInPieces(static_cast<uint8_t*>(destination), dstLength, dstOffset,
                                             static_cast<const uint8_t*>(source), srcLength, srcOffset,
                                             static_cast<uint32_t>(n), destinationWraps, nullptr));
}

// A type outside the list gives 0, so callers must test the result before they divide by it or
// advance by it.
int32_t Buffer_DataTypeSize(int32_t type) {
    switch (type) {
        case buffer_u8:
        case buffer_s8:
        case buffer_bool:
            return 1;
        case buffer_u16:
        case buffer_s16:
        case buffer_f16:
            return 2;
        case buffer_u32:
        case buffer_s32:
        case buffer_f32:
            return 4;
        case buffer_f64:
        case buffer_u64:
            return 8;
        default:
            return 0;
    }
}

// Converts to float first and then repacks its bits: 1.0 has float exponent 127, which becomes 15,
// and the result is 0x3C00.
uint16_t Float16_FromDouble(double value) {
    const float f = static_cast<float>(value);
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    const auto sign = static_cast<uint16_t>((bits >> 16) & 0x8000u);
    const uint32_t exponent = (bits >> 23) & 0xFFu;
    const uint32_t mantissa = bits & 0x7FFFFFu;
    // Every NaN becomes the same half, without its sign or payload.
    if (exponent == 0xFF && mantissa != 0) return 0x7E00;
    // The largest finite half is 65504, and 65520 is midway to the next step, so from there on the
    // result is infinity.
    if (exponent == 0xFF || std::fabs(f) >= 65520.0f) return static_cast<uint16_t>(sign | 0x7C00u);
    const int32_t halfExponent = static_cast<int32_t>(exponent) - 127 + 15;
    if (halfExponent >= 1) {
        // Add half a unit of the last kept bit: ties round away from zero.
        uint32_t rounded = (static_cast<uint32_t>(halfExponent) << 23 | mantissa) + 0x1000u;
        // Adding to exponent and mantissa together lets a rounding carry move into the exponent: a
        // value just below 2 becomes 0x4000, which is 2.
        return static_cast<uint16_t>(sign | (rounded >> 13));
    }
    // Half subnormals (and zero) are truncated toward zero.
    const uint32_t shift = 126 - exponent;
    // Shifting a 32-bit number by 32 or more is undefined, and values that small are zero in a
    // half anyway, so only the sign is left.
    if (exponent == 0 || shift >= 32) return sign;
    return static_cast<uint16_t>(sign | ((0x800000u | mantissa) >> shift));
}

// Every half has an exact float, so nothing is rounded. Infinity and NaN keep their mantissa bits.
float Float16_ToFloat(uint16_t half) {
    const uint32_t sign = static_cast<uint32_t>(half & 0x8000u) << 16;
    const uint32_t exponent = (half >> 10) & 0x1Fu;
    uint32_t mantissa = half & 0x3FFu;
    uint32_t bits;
    if (exponent == 0x1F) {
        bits = sign | 0x7F800000u | (mantissa << 13);
    } else if (exponent != 0) {
        // 112 is the difference between the exponent biases, 127 and 15.
        bits = sign | ((exponent + 112) << 23) | (mantissa << 13);
    } else if (mantissa == 0) {
        bits = sign;
    } else {
        // Normalise the subnormal: shift until the hidden bit appears.
        uint32_t e = 113;
        while ((mantissa & 0x400u) == 0) {
            mantissa <<= 1;
            --e;
        }
        bits = sign | (e << 23) | ((mantissa & 0x3FFu) << 13);
    }
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}
