// Typed access to buffers: the data-type encodings, Write, Read, Peek and
// Poke of the standard buffer and of the byte-only fast buffer, and the
// string helpers that serialisers use.
#include <algorithm>
#include <cstring>

#include "runner/core/arguments.h"
#include "runner/core/memory_manager.h"
#include "runner/core/shared_string.h"
#include "runner/data/buffer.h"
#include "runner/data/buffer_internal.h"

namespace {

using buffer_detail::EncodedValue;
using buffer_detail::IsStringType;
using buffer_detail::ValueToInt32;

// Moves typed values between an RValue and a buffer's bytes. Write and Poke turn a value into
// bytes through EncodedValue, while Read and Peek gather the bytes of a fixed-size type for
// DecodeValue, or pass text to SetStringFrom. Write and Read work at the shared position, whereas
// Peek and Poke take an explicit offset. Buffer_Fast accepts only buffer_u8 and does without
// alignment, growth and wrapping. WriteString and ReadString go through Write and Read with the
// member scratch as the value in between.
void SetReal(RValue* out, double real) {
    RValue_Free(out);
    RValue_InitReal(out, real);
}

void SetInt32(RValue* out, int32_t number) {
    RValue_Free(out);
    RValue_InitInt32(out, number);
}

void SetInt64(RValue* out, int64_t number) {
    RValue_Free(out);
    RValue_InitInt64(out, number);
}

// Decodes the little-endian bytes of a fixed-size type into out.
void DecodeValue(int32_t type, const uint8_t* b, RValue* out) {
    uint64_t v = 0;
    // The highest byte goes in first, so b[0] ends up lowest: {0x34, 0x12} gives 0x12, then
    // 0x1234.
    for (int32_t i = Buffer_DataTypeSize(type) - 1; i >= 0; --i) v = v << 8 | b[i];
    switch (type) {
        case buffer_u8:
        case buffer_bool:
            SetInt32(out, static_cast<int32_t>(v));
            break;
        case buffer_s8:
            // The narrowing cast restores the sign: the byte 0xFF arrives as 255 and comes out as
            // -1.
            SetInt32(out, static_cast<int8_t>(v));
            break;
        case buffer_u16:
            SetInt32(out, static_cast<int32_t>(v));
            break;
        case buffer_s16:
            SetInt32(out, static_cast<int16_t>(v));
            break;
        case buffer_u32:
            // Goes out as an int64 because the upper half of the range does not fit an int32:
            // 0xFFFFFFFF stays 4294967295 instead of turning into -1.
            SetInt64(out, static_cast<int64_t>(v));
            break;
        case buffer_s32:
            SetInt32(out, static_cast<int32_t>(static_cast<uint32_t>(v)));
            break;
        case buffer_f16:
            SetReal(out, Float16_ToFloat(static_cast<uint16_t>(v)));
            break;
        case buffer_f32: {
            const auto bits = static_cast<uint32_t>(v);
            float f;
            // Copies the bit pattern; a cast would convert the number instead. The bits 0x3F800000
            // become 1.0.
            std::memcpy(&f, &bits, sizeof f);
            SetReal(out, f);
            break;
        }
        case buffer_f64: {
            double d;
            std::memcpy(&d, &v, sizeof d);
            SetReal(out, d);
            break;
        }
        case buffer_u64:
            SetInt64(out, static_cast<int64_t>(v));
            break;
        default:
            SetReal(out, 0.0);
            break;
    }
}

// Makes out the string of the bytes from offset up to the first NUL or the
// end of the data; gives the number of bytes before that NUL or end.
uint32_t SetStringFrom(const uint8_t* data, uint32_t size, uint32_t offset, RValue* out) {
    const uint8_t* start = data ? data + offset : nullptr;
    // An offset at or past the end gives no room, and the result is then an empty string of length
    // 0.
    const uint32_t room = offset < size ? size - offset : 0;
    const void* nul = room > 0 ? std::memchr(start, 0, room) : nullptr;
    if (nul) {
        Value_SetString(out, reinterpret_cast<const char*>(start));
        return static_cast<uint32_t>(static_cast<const uint8_t*>(nul) - start);
    }
    // No terminator before the end: the text is the rest of the data.
    char* copy = static_cast<char*>(MemoryManager_Alloc(static_cast<size_t>(room) + 1, __FILE__, __LINE__, false));
    if (!copy) {
        Value_SetString(out, "");
        // The text is lost when memory runs out, but the length is still reported, so Read moves
        // past the same bytes as it would on success.
        return room;
    }
    if (room > 0) std::memcpy(copy, start, room);
    copy[room] = '\0';
    Value_SetString(out, copy);
    MemoryManager_Free(copy);
    return room;
}

}  // namespace

int32_t IBuffer::Write(int32_t type, const RValue* value) {
    // Alignment may move position, so it has to come before the room checks.
    AlignPosition();
    if (position >= size) {
        if (Wraps()) {
            WrapPosition();
        } else if (kind != buffer_grow) {
            return BUFFER_NO_ROOM;
        }
    }
    if (type < buffer_u8 || type > buffer_text) return BUFFER_ERROR;
    EncodedValue encoded;
    if (!encoded.Encode(type, value)) return BUFFER_ERROR;
    // Summed in 64 bits: position 4294967290 plus 8 bytes would come to 2 in 32 bits and pass the
    // size check.
    const uint64_t end = static_cast<uint64_t>(position) + encoded.count();
    if (end > size) {
        if (kind == buffer_grow) {
            if (!GrowToHold(end)) return BUFFER_ERROR;
        } else if (!Wraps()) {
            return BUFFER_NO_ROOM;
        }
    }
    StoreAtPosition(encoded.bytes(), encoded.count());
    return BUFFER_OK;
}

int32_t IBuffer::Read(int32_t type, RValue* out) {
    // out holds 0.0 until decoding succeeds. Running off the end replaces it with
    // BUFFER_READ_OUTSIDE, which lets BufferRead tell that failure from an unknown type, as both
    // return BUFFER_ERROR.
    SetReal(out, 0.0);
    AlignPosition();
    if (position >= size) {
        if (Wraps()) {
            WrapPosition();
        } else {
            SetReal(out, BUFFER_READ_OUTSIDE);
            return BUFFER_ERROR;
        }
    }
    if (IsStringType(type)) {
        // Strings never wrap: they end at a NUL or at the physical end.
        const uint32_t length = SetStringFrom(data, size, position, out);
        // The extra one steps over the NUL: reading "abc" at position 4 leaves position at 8.
        position += length + 1;
        return BUFFER_OK;
    }
    const int32_t n = Buffer_DataTypeSize(type);
    if (n == 0) return BUFFER_ERROR;
    if (!Wraps() && static_cast<uint64_t>(position) + n > size) {
        SetReal(out, BUFFER_READ_OUTSIDE);
        return BUFFER_ERROR;
    }
    uint8_t bytes[8];
    TakeFromPosition(bytes, static_cast<uint32_t>(n));
    DecodeValue(type, bytes, out);
    return BUFFER_OK;
}

// Gives no status: a negative offset, or a value that does not fit a buffer that does not wrap,
// leaves out as the caller set it.
void IBuffer::Peek(int32_t offset, int32_t type, RValue* out) {
    if (offset < 0) return;
    uint32_t at = static_cast<uint32_t>(offset);
    const int32_t n = Buffer_DataTypeSize(type);
    if (Wraps()) {
        at %= size;
    } else if (static_cast<uint64_t>(at) + n > size) {
        return;
    }
    if (IsStringType(type)) {
        SetStringFrom(data, size, at, out);
        return;
    }
    if (n == 0) {
        SetReal(out, 0.0);
        return;
    }
    uint8_t bytes[8];
    // Each index is reduced on its own, so a value may cross the end of a wrapping buffer: with
    // size 8, four bytes at 6 come from 6, 7, 0 and 1.
    for (int32_t i = 0; i < n; ++i) bytes[i] = data[(static_cast<uint64_t>(at) + i) % size];
    DecodeValue(type, bytes, out);
}

void IBuffer::Poke(int32_t offset, int32_t type, const RValue* value) {
    if (offset < 0 || type < buffer_u8 || type > buffer_text) return;
    uint32_t at = static_cast<uint32_t>(offset);
    if (type == buffer_u8 || type == buffer_s8) {
        if (Wraps()) {
            at %= size;
        } else if (at >= size) {
            return;
        }
        // Only the low eight bits are kept, so an int32 of 300 is stored as 44 and -1 as 255.
        data[at] = static_cast<uint8_t>(ValueToInt32(value));
        RaiseUsedSize(static_cast<uint64_t>(at) + 1);
        return;
    }
    EncodedValue encoded;
    if (!encoded.Encode(type, value)) return;
    const uint32_t n = encoded.count();
    if (Wraps()) {
        at %= size;
        const uint8_t* bytes = encoded.bytes();
        for (uint32_t i = 0; i < n; ++i) data[(static_cast<uint64_t>(at) + i) % size] = bytes[i];
    } else {
        // A value that does not fit is dropped whole; unlike Write, Poke does not enlarge a
        // buffer_grow buffer.
        if (static_cast<uint64_t>(at) + n > size) return;
        if (n > 0) std::memcpy(data + at, encoded.bytes(), n);
    }
    RaiseUsedSize(static_cast<uint64_t>(at) + n);
}

int32_t IBuffer::WriteString(const char* text) {
    Value_SetString(&scratch, text);
    const int32_t result = Write(buffer_string, &scratch);
    RValue_Free(&scratch);
    RValue_InitUndefined(&scratch);
    return result;
}

// Gives a duplicate that the caller must free, or null when the read left no string: after a
// failed Read scratch holds a number, which the kind test rejects. The duplicate is needed because
// scratch is released before the return.
char* IBuffer::ReadString() {
    char* copy = nullptr;
    Read(buffer_string, &scratch);
    if (RValue_Kind(&scratch) == VALUE_STRING && scratch.str && scratch.str->text) {
        copy = MemoryManager_StrDup(scratch.str->text, __FILE__, __LINE__);
    }
    RValue_Free(&scratch);
    RValue_InitUndefined(&scratch);
    return copy;
}

int32_t Buffer_Fast::Write(int32_t type, const RValue* value) {
    if (type != buffer_u8) return BUFFER_WRONG_TYPE;
    if (position >= size) return BUFFER_NO_ROOM;
    // Taken before position moves on, so position + 1 is the end of the byte about to be written.
    usedSize = std::max(usedSize, position + 1);
    data[position++] = static_cast<uint8_t>(ValueToInt32(value));
    return BUFFER_OK;
}

int32_t Buffer_Fast::Read(int32_t type, RValue* out) {
    SetReal(out, 0.0);
    if (type != buffer_u8) return BUFFER_WRONG_TYPE;
    if (position >= size) return BUFFER_NO_ROOM;
    SetReal(out, data[position++]);
    return BUFFER_OK;
}

void Buffer_Fast::Peek(int32_t offset, int32_t type, RValue* out) {
    SetReal(out, 0.0);
    if (type == buffer_u8 && offset >= 0 && static_cast<uint32_t>(offset) < size) SetReal(out, data[offset]);
}

void Buffer_Fast::Poke(int32_t offset, int32_t type, const RValue* value) {
    if (type != buffer_u8 || offset < 0 || static_cast<uint32_t>(offset) >= size) return;
    usedSize = std::max(usedSize, static_cast<uint32_t>(offset) + 1);
    data[offset] = static_cast<uint8_t>(ValueToInt32(value));
}
